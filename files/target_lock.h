// The lock that keeps other writers of a target out: a lock file beside the
// target, ".NAME.d88lock", that the kernel's lock on it makes this writer's.
// Its holder is the only writer of the target until it lets go, and a signal
// meanwhile removes what the writer made (signal_guard.h).
#ifndef D88_FILES_TARGET_LOCK_H
#define D88_FILES_TARGET_LOCK_H

#include <cstdint>
#include <string>

// The claim of one writer on a target, held until it is released or the
// process ends; the kernel drops it with the process, so none is ever stale.
struct TargetLock {
    std::intptr_t handle = -1;
    std::string path;  // the lock file beside the target, once tried
    bool holdingSignals = false;
};

enum class LockOutcome {
    kLocked,
    kBusy,  // another process holds it
    // The lock file is there but cannot be opened, told or locked, or is no
    // regular file: as good as held by someone else, and never slipped past.
    kRefused,
    // No lock file is there and none can be made (a read-only folder or
    // file system): nor can a new file be made beside the target, so no
    // write can be lost.
    kNoRoom,
};

// Takes the lock on target at once; for kRefused and kNoRoom, error is the
// errno (0: the lock file is no regular file). Until the lock is released,
// a signal that ends the program first removes the lock file and the new
// files of CreateBeside, then ends it as the signal would.
LockOutcome LockTarget(const std::string& target, TargetLock* lock, int* error);
// Removes the lock file and lets go of the lock; the signals held since
// HoldSignalsFromReplace are dropped, and the guard ends.
void UnlockTarget(TargetLock* lock);

// From the rename of the new file on, the target has changed: a signal then
// must not end the program with a status that says it was interrupted. The
// guarded signals are held until the lock is released, and those that came
// meanwhile are dropped: the write they would break off is done.
void HoldSignalsFromReplace(TargetLock* lock);

#endif
