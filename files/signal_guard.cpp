#include "files/signal_guard.h"

#ifdef _WIN32

#include <windows.h>

#include <cwchar>

namespace {

// A console's Ctrl-C, Ctrl-Break or close ends the program on a thread of its
// own. The list is taken in turn: 0 when free, 1 while the program changes
// it, 2 once the handler has it (and then the program is ending).
constexpr int kLongestPath = MAX_PATH * 4;
wchar_t g_guarded[kMaxGuardedFiles][kLongestPath];
volatile LONG g_on = 0;
volatile LONG g_turn = 0;
int g_heldDepth = 0;  // the program's own thread's

void Take(LONG who) {
    while (InterlockedCompareExchange(&g_turn, who, 0) != 0)
        Sleep(0);
}

BOOL WINAPI RemoveGuarded(DWORD /*event*/) {
    Take(2);
    if (g_on != 0) {
        for (int i = kMaxGuardedFiles; i-- > 0;) {
            if (g_guarded[i][0] != L'\0') DeleteFileW(g_guarded[i]);
        }
    }
    return FALSE;  // and then the end the event would have made
}

// path as the handler takes it; false when it is too long to be held.
bool Remember(wchar_t* into, const std::string& path) {
    if (MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, into, kLongestPath) != 0) return true;
    into[0] = L'\0';
    return false;
}

}  // namespace

GuardedSignalsHeld::GuardedSignalsHeld() {
    if (g_heldDepth++ == 0) Take(1);
}

GuardedSignalsHeld::~GuardedSignalsHeld() {
    if (--g_heldDepth == 0) InterlockedExchange(&g_turn, 0);
}

void BeginSignalGuard(const std::string& lockPath) {
    GuardedSignalsHeld held;
    for (auto& slot : g_guarded)
        slot[0] = L'\0';
    Remember(g_guarded[0], lockPath);
    SetConsoleCtrlHandler(RemoveGuarded, TRUE);
    InterlockedExchange(&g_on, 1);
}

void EndSignalGuard() {
    GuardedSignalsHeld held;
    if (g_on == 0) return;
    InterlockedExchange(&g_on, 0);
    SetConsoleCtrlHandler(RemoveGuarded, FALSE);
    for (auto& slot : g_guarded)
        slot[0] = L'\0';
}

bool GuardFile(const std::string& path) {
    if (g_on == 0) return true;
    for (int i = 1; i < kMaxGuardedFiles; ++i) {
        if (g_guarded[i][0] == L'\0') return Remember(g_guarded[i], path);
    }
    return false;
}

void UnguardFile(const std::string& path) {
    wchar_t wide[kLongestPath];
    if (g_on == 0 || !Remember(wide, path)) return;
    for (int i = 1; i < kMaxGuardedFiles; ++i) {
        if (std::wcscmp(g_guarded[i], wide) == 0) g_guarded[i][0] = L'\0';
    }
}

// After the rename the handler has only the lock file left to remove.
void HoldGuardedSignals() {}
void ReleaseHeldSignals() {}

#else

#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

// SIGQUIT is a terminal's Ctrl-\ as SIGINT is its Ctrl-C; SIGXFSZ is what a
// write past the file size limit (ulimit -f) gets.
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXFSZ};
constexpr std::size_t kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];
// What a signal removes on its way, the lock file first: changed only while
// the guarded signals are held.
char g_guarded[kMaxGuardedFiles][PATH_MAX + 1];
volatile sig_atomic_t g_on = 0;
struct sigaction g_oldActions[kGuardedCount];
// The mask before the signals were held from the rename on.
sigset_t g_maskBeforeReplace;

sigset_t GuardedSet() {
    sigset_t guarded;
    sigemptyset(&guarded);
    for (int signal : kGuardedSignals)
        sigaddset(&guarded, signal);
    return guarded;
}

void RemoveGuarded(int signal) {
    if (g_on != 0) {
        for (int i = kMaxGuardedFiles; i-- > 0;) {
            // Nothing is left to do with a file that cannot be removed.
            if (g_guarded[i][0] != '\0') unlink(g_guarded[i]);
        }
    }
    // Then the end the signal would have made.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

// path as the handler takes it; false when it is too long to be held.
bool Remember(char* into, const std::string& path) {
    if (path.size() > PATH_MAX) {
        into[0] = '\0';
        return false;
    }
    std::memcpy(into, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

GuardedSignalsHeld::GuardedSignalsHeld() {
    const sigset_t guarded = GuardedSet();
    sigprocmask(SIG_BLOCK, &guarded, &m_old);
}

GuardedSignalsHeld::~GuardedSignalsHeld() {
    sigprocmask(SIG_SETMASK, &m_old, nullptr);
}

void BeginSignalGuard(const std::string& lockPath) {
    GuardedSignalsHeld held;
    for (auto& slot : g_guarded)
        slot[0] = '\0';
    Remember(g_guarded[0], lockPath);
    struct sigaction action {};
    action.sa_handler = RemoveGuarded;
    action.sa_mask = GuardedSet();
    // A signal ignored on entry (nohup, a script's background job) is the
    // caller's choice, and stays ignored.
    for (std::size_t i = 0; i < kGuardedCount; ++i) {
        sigaction(kGuardedSignals[i], nullptr, &g_oldActions[i]);
        if (g_oldActions[i].sa_handler != SIG_IGN) sigaction(kGuardedSignals[i], &action, nullptr);
    }
    g_on = 1;
}

void EndSignalGuard() {
    GuardedSignalsHeld held;
    if (g_on == 0) return;
    g_on = 0;
    for (std::size_t i = 0; i < kGuardedCount; ++i)
        sigaction(kGuardedSignals[i], &g_oldActions[i], nullptr);
    for (auto& slot : g_guarded)
        slot[0] = '\0';
}

bool GuardFile(const std::string& path) {
    if (g_on == 0) return true;
    for (int i = 1; i < kMaxGuardedFiles; ++i) {
        if (g_guarded[i][0] == '\0') return Remember(g_guarded[i], path);
    }
    return false;
}

void UnguardFile(const std::string& path) {
    for (int i = 1; i < kMaxGuardedFiles; ++i) {
        if (path == g_guarded[i]) g_guarded[i][0] = '\0';
    }
}

void HoldGuardedSignals() {
    const sigset_t guarded = GuardedSet();
    sigprocmask(SIG_BLOCK, &guarded, &g_maskBeforeReplace);
}

// An action of SIG_IGN discards a pending signal; one the caller held itself
// stays pending for it.
void ReleaseHeldSignals() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : kGuardedSignals) {
        if (sigismember(&pending, signal) != 1 || sigismember(&g_maskBeforeReplace, signal) == 1)
            continue;
        struct sigaction old {};
        sigaction(signal, &ignore, &old);
        sigaction(signal, &old, nullptr);
    }
    sigprocmask(SIG_SETMASK, &g_maskBeforeReplace, nullptr);
}

#endif
