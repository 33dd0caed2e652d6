// What a signal removes before it ends a writer. While the guard is on (from
// the lock on a target to its release), a signal that ends the program
// (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXFSZ; Ctrl-C or a closed
// console on Windows), unless it was ignored on entry, first removes every
// file the guard holds, the new files before the lock file, then ends the
// program as the signal would. Its list is the one state kept outside a run: a signal handler has
// nothing else to read.
#ifndef D88_FILES_SIGNAL_GUARD_H
#define D88_FILES_SIGNAL_GUARD_H

#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

// Turns the guard on, holding the lock file at lockPath.
void BeginSignalGuard(const std::string& lockPath);
// Turns it off, and forgets the files it held.
void EndSignalGuard();

// The most files the guard holds at once: the lock file and the new files
// of one write (a copy made as the input is read, and one made again when
// that copy cannot be finished).
constexpr int kMaxGuardedFiles = 4;

// Adds path to the files a signal removes; to be called while the guarded
// signals are held, with the call that makes the file. True when the guard
// holds it, or is off; false when it has no room left for it.
bool GuardFile(const std::string& path);
// Takes path from them, once it is removed or renamed.
void UnguardFile(const std::string& path);

// Holds the guarded signals back while a file the guard must know of comes
// or goes, so that no signal sees the one without the other.
class GuardedSignalsHeld {
  public:
    GuardedSignalsHeld();
    ~GuardedSignalsHeld();
    GuardedSignalsHeld(const GuardedSignalsHeld&) = delete;
    GuardedSignalsHeld& operator=(const GuardedSignalsHeld&) = delete;

#ifndef _WIN32
  private:
    sigset_t m_old;
#endif
};

// From the rename of a new file over its target on, a signal must not end
// the program with a status that says it was interrupted: the guarded
// signals are held until ReleaseHeldSignals, which drops those that came
// meanwhile (the write they would break off is done), unless the caller
// held them itself.
void HoldGuardedSignals();
void ReleaseHeldSignals();

#endif
