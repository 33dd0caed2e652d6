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
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        DWORD failure = GetLastError();
        *error = ErrnoOfWindowsError(failure);
        CloseHandle(handle);
        return failure == ERROR_LOCK_VIOLATION ? LockOutcome::kBusy : LockOutcome::kRefused;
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
    // Another writer that holds it open keeps it, and takes it next.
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

}  // namespace

LockOutcome LockTarget(const std::string& target, TargetLock* lock, int* error) {
    const std::string path = HiddenStem(target) + ".d88lock";
    lock->path = path;
    // A lock file that its holder removed as we opened it locks nothing:
    // only one that the folder still names counts. Opened without waiting:
    // a FIFO planted there would block the open, and signals are held here.
    for (int attempt = 0; attempt < 16; ++attempt) {
        GuardedSignalsHeld held;
        int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd < 0) return OpenFailure(path, error);
        struct stat opened;
        if (fstat(fd, &opened) != 0) {
            close(fd);
            continue;
        }
        if (!S_ISREG(opened.st_mode)) {
            *error = 0;
            close(fd);
            return LockOutcome::kRefused;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            *error = errno;
            close(fd);
            return *error == EWOULDBLOCK ? LockOutcome::kBusy : LockOutcome::kRefused;
        }
        struct stat named;
        if (stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            lock->handle = fd;
            BeginSignalGuard(path);
            return LockOutcome::kLocked;
        }
        close(fd);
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
