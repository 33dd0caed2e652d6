#include "files/target_lock.h"

#include <cerrno>

#include "files/file_replace.h"
#include "files/signal_guard.h"

#ifdef _WIN32

#include <windows.h>

LockOutcome LockTarget(const std::string& target, TargetLock* lock, int* error) {
    const std::string path = HiddenStem(target) + ".d88lock";
    lock->path = path;
    // Not shared for deleting: no one removes it while another holds it open.
    HANDLE handle = CreateFileW(WindowsName(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        *error = ErrnoOfWindowsError(failure);
        if (failure == ERROR_SHARING_VIOLATION) return LockOutcome::kBusy;
        return NameExists(path.c_str()) ? LockOutcome::kRefused : LockOutcome::kNoRoom;
    }
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        DWORD failure = GetLastError();
        *error = ErrnoOfWindowsError(failure);
        CloseHandle(handle);
        const bool busy = failure == ERROR_LOCK_VIOLATION;
        // One this writer made and no one holds goes; one that another
        // writer opened meanwhile cannot be removed, and stays for it.
        if (made && !busy) DeleteFileW(WindowsName(path).c_str());
        return busy ? LockOutcome::kBusy : LockOutcome::kRefused;
    }
    lock->handle = reinterpret_cast<std::intptr_t>(handle);
    BeginSignalGuard(path);
    return LockOutcome::kLocked;
}

// A console's event runs on a thread of its own and ends the program; after
// the rename its guard has nothing left to remove.
void HoldSignalsFromReplace(TargetLock* lock) {
    lock->holdingSignals = true;
}

void UnlockTarget(TargetLock* lock) {
    if (lock->handle == -1) return;
    EndSignalGuard();
    CloseHandle(reinterpret_cast<HANDLE>(lock->handle));
    // Another writer that holds it open keeps it, and takes it next; one
    // that cannot be removed is taken by the next writer as any other.
    DeleteFileW(WindowsName(lock->path).c_str());
    lock->handle = -1;
    lock->path.clear();
}

#else

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a failed open of the lock file says: one that is there is held by
// someone this writer cannot see past; one that cannot be made means no new
// file can be made beside the target either.
LockOutcome OpenFailure(const std::string& path, int* error) {
    *error = errno;
    return NameExists(path.c_str()) ? LockOutcome::kRefused : LockOutcome::kNoRoom;
}

// The lock file opened, and whether this writer made it; -1 with errno set
// when it cannot be, ENOENT with there set when it was removed between the
// two opens. Opened without waiting: a FIFO planted there would block the
// open, and signals are held meanwhile.
int OpenLockFile(const std::string& path, bool* made, bool* there) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    *made = fd >= 0;
    *there = fd < 0 && errno == EEXIST;
    return *there ? open(path.c_str(), flags) : fd;
}

// Lets go of a lock file this writer could not take, for the reason
// failure: closed, and removed when this writer made it and so no one else
// holds it.
LockOutcome GiveUp(int fd, const std::string& path, bool made, int failure, int* error) {
    // A name that cannot be removed is only a lock file: the next writer
    // takes it.
    if (made) unlink(path.c_str());
    close(fd);
    *error = failure;
    return failure == EWOULDBLOCK ? LockOutcome::kBusy : LockOutcome::kRefused;
}

// One try at the lock: true when it is decided, false when the lock file
// the folder names is no longer the one opened (its holder removed it, or
// another writer replaced it), and the writer tries again.
bool TryLock(const std::string& path, TargetLock* lock, LockOutcome* outcome, int* error) {
    GuardedSignalsHeld held;
    bool made = false;
    bool there = false;
    const int fd = OpenLockFile(path, &made, &there);
    if (fd < 0 && there && errno == ENOENT) return false;
    if (fd < 0) {
        *outcome = OpenFailure(path, error);
        return true;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0) {
        *outcome = GiveUp(fd, path, made, errno, error);
        return true;
    }
    if (!S_ISREG(opened.st_mode)) {
        *outcome = GiveUp(fd, path, false, S_ISDIR(opened.st_mode) ? EISDIR : 0, error);
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // One that another writer holds stays, even when this one made it.
        *outcome = GiveUp(fd, path, made && errno != EWOULDBLOCK, errno, error);
        return true;
    }
    // Taken only while the folder still names the file locked.
    struct stat named;
    const bool isNamed = stat(path.c_str(), &named) == 0;
    if (!isNamed && errno != ENOENT) {
        *outcome = GiveUp(fd, path, made, errno, error);
        return true;
    }
    if (!isNamed || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        close(fd);
        return false;
    }
    lock->handle = fd;
    BeginSignalGuard(path);
    *outcome = LockOutcome::kLocked;
    return true;
}

}  // namespace

// A lock file that its holder removed as we opened it locks nothing: only
// one that the folder still names counts.
LockOutcome LockTarget(const std::string& target, TargetLock* lock, int* error) {
    const std::string path = HiddenStem(target) + ".d88lock";
    lock->path = path;
    LockOutcome outcome = LockOutcome::kRefused;
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (TryLock(path, lock, &outcome, error)) return outcome;
    }
    *error = EAGAIN;
    return LockOutcome::kRefused;
}

void HoldSignalsFromReplace(TargetLock* lock) {
    if (lock->handle < 0 || lock->holdingSignals) return;
    HoldGuardedSignals();
    lock->holdingSignals = true;
}

void UnlockTarget(TargetLock* lock) {
    if (lock->handle < 0) return;
    {
        GuardedSignalsHeld held;
        EndSignalGuard();
        // The write is over, and what it did is reported already: a lock
        // file that cannot be removed is taken by the next writer as any
        // other; a close lets the descriptor and its lock go even when it
        // fails.
        unlink(lock->path.c_str());
        close(static_cast<int>(lock->handle));
        lock->handle = -1;
        lock->path.clear();
    }
    if (lock->holdingSignals) {
        ReleaseHeldSignals();
        lock->holdingSignals = false;
    }
}

#endif
