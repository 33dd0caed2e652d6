/*
 * Replaces a file by way of a new one made in the same folder, with one set of functions for
 * Windows and one for POSIX systems. A NewFile carries the state between calls: handle is -1 once
 * closed, and path is empty once nothing is left to remove. The order is CreateBeside, WriteAll as
 * often as needed, SyncAndClose, ReplaceWith, then SyncFolderOf. The target is not touched before
 * ReplaceWith, and Discard cleans up after a failure at an earlier step. Failures come back as
 * errno values on both platforms.
 */
#include "disk/file_replace.h"

#include <cerrno>

#ifdef _WIN32

#include <windows.h>

namespace {

// The length of -1 makes both calls count the closing NUL, so "a.d" gives a size of 4 and the
// string is cut to 3. Text that cannot be converted gives an empty string.
std::wstring Widen(const std::string& utf8) {
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], size);
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}

// Windows reports its own error codes; the tools word errno values.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        // A file that another program holds open without sharing reads as EACCES, like one whose
        // permissions forbid it.
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

// Both slashes separate folders here. A bare name gives ".", and "\a.d88" gives an empty string,
// which the backslash that CreateBeside adds turns back into the root.
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool GetFileFacts(const char* path, FileFacts* facts) {
    *facts = FileFacts{};
    std::wstring wide = Widen(path);
    // Asking for the attributes alone, and sharing everything, lets the facts be read while others
    // use the file. Without FILE_FLAG_BACKUP_SEMANTICS a folder would not open at all.
    HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = ErrnoOf(error);
        // A missing file is an answer, not a failure: the result is true and exists stays false,
        // so callers must look at both.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool told = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!told) {
        errno = EIO;
        return false;
    }
    facts->exists = true;
    facts->folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts->regular = !facts->folder && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    facts->device = info.dwVolumeSerialNumber;
    // The file index comes in two 32-bit halves; a high half of 1 and a low half of 2 make
    // 0x100000002. The widening must come before the shift, or the high half would be lost.
    facts->inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    facts->size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    // Counted in units of 100 nanoseconds.
    facts->modified =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    // A fixed value, since CreateBeside takes no mode from it on this platform.
    facts->mode = 0666;
    return true;
}

std::string ReplacedPath(const char* path) {
    return path;
}

bool SameFile(const FileFacts& a, const FileFacts& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

bool CreateBeside(const std::string& target, const FileFacts& /*existing*/, NewFile* file,
                  int* error) {
    // For a.d88 the new file is .a.d88.d88put-, then the process id, a dash and the attempt: the
    // id keeps two running processes apart, the attempt steps past files left behind.
    const std::string stem = FolderOf(target) + "\\." + NameOf(target) + ".d88put-";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string path =
            stem + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        // CREATE_NEW refuses a name already taken, so no existing file is overwritten. The share
        // mode of 0 keeps the file from being opened again until SyncAndClose has closed it.
        HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file->handle = reinterpret_cast<std::intptr_t>(handle);
            file->path = path;
            return true;
        }
        // Only a taken name is worth another attempt; any other error would meet the next name
        // too.
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    *error = ErrnoOf(GetLastError());
    return false;
}

bool WriteAll(NewFile* file, const void* bytes, std::size_t size, int* error) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so larger sizes go in pieces of at most 1 GiB:
        // 0x50000000 bytes are written as 0x40000000 and then 0x10000000.
        DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file->handle), p, piece, &written, nullptr) ||
            written == 0) {
            *error = ErrnoOf(GetLastError());
            return false;
        }
        p += written;
        size -= written;
    }
    return true;
}

// Closes the handle even when the flush fails, and keeps the flush's error over a later one from
// closing. With handle back at -1, Discard will not close it a second time.
bool SyncAndClose(NewFile* file, int* error) {
    auto handle = reinterpret_cast<HANDLE>(file->handle);
    bool synced = FlushFileBuffers(handle) != 0;
    if (!synced) *error = ErrnoOf(GetLastError());
    bool closed = CloseHandle(handle) != 0;
    if (synced && !closed) *error = ErrnoOf(GetLastError());
    file->handle = -1;
    return synced && closed;
}

// Closing comes first, because a file opened without sharing cannot be deleted while its handle is
// open. Both fields are reset, so a second call does nothing.
void Discard(NewFile* file) {
    if (file->handle != -1) CloseHandle(reinterpret_cast<HANDLE>(file->handle));
    file->handle = -1;
    if (!file->path.empty()) DeleteFileW(Widen(file->path).c_str());
    file->path.clear();
}

// On failure path is kept, so that Discard can still remove the new file; on success it is
// cleared, since that name no longer exists.
bool ReplaceWith(NewFile* file, const std::string& target, int* error) {
    if (!MoveFileExW(Widen(file->path).c_str(), Widen(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = ErrnoOf(GetLastError());
        return false;
    }
    file->path.clear();
    return true;
}

// MOVEFILE_WRITE_THROUGH has made the rename last already.
bool SyncFolderOf(const std::string& /*target*/, int* /*error*/) {
    return true;
}

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// "a.d88" gives ".", "/a.d88" gives "/" and "/d/a.d88" gives "/d"; without the case for 0 a file
// in the root would get an empty folder, which SyncFolderOf could not open.
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Seconds and nanoseconds as one number, so that two times compare with a single ==: 2 s and 5 ns
// give 2000000005. The product is taken in 64 bits.
std::int64_t Nanoseconds(const struct timespec& time) {
    return std::int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
}

}  // namespace

bool GetFileFacts(const char* path, FileFacts* facts) {
    *facts = FileFacts{};
    struct stat status;
    // ENOENT counts as told: true, with exists false. Any other error, such as a folder that may
    // not be searched, gives false with errno left by stat.
    if (stat(path, &status) != 0) return errno == ENOENT;
    facts->exists = true;
    facts->regular = S_ISREG(status.st_mode);
    facts->folder = S_ISDIR(status.st_mode);
    facts->device = status.st_dev;
    facts->inode = status.st_ino;
    facts->size = status.st_size;
    facts->modified = Nanoseconds(status.st_mtim);
    // Drops the file type bits and keeps the permissions with set-id and sticky bits: 0100644
    // becomes 0644.
    facts->mode = status.st_mode & 07777;
    return true;
}

std::string ReplacedPath(const char* path) {
    struct stat status;
    // lstat looks at the link itself, where stat would look through it. A path that is no link, or
    // does not exist yet, comes back unchanged.
    if (lstat(path, &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) return path;
    std::string target = resolved;
    // realpath allocates its result when given no buffer, and the caller must free it.
    std::free(resolved);
    return target;
}

// Inode numbers repeat across devices, so both must match. The exists tests matter because two
// absent files both have zeros here and would otherwise count as the same.
bool SameFile(const FileFacts& a, const FileFacts& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

bool CreateBeside(const std::string& target, const FileFacts& existing, NewFile* file, int* error) {
    // The new file must share the target's folder, since rename cannot cross file systems. mkstemp
    // needs the six X at the very end.
    std::string name = FolderOf(target) + "/." + NameOf(target) + ".d88put-XXXXXX";
    // mkstemp writes the chosen name into its argument, hence a writable copy with its own NUL.
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());
    if (fd < 0) {
        *error = errno;
        return false;
    }
    file->handle = fd;
    file->path = path.data();
    // mkstemp makes it 0600; a copy takes the mode of what it replaces, or a
    // new file's usual one.
    mode_t mode = existing.exists ? static_cast<mode_t>(existing.mode) : 0;
    if (!existing.exists) {
        // The umask can be read only by setting it, so it is set to 0 and put back at once. A mask
        // of 022 gives 0666 & ~022 = 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) {
        *error = errno;
        // file already holds the descriptor and path, so Discard closes and removes what mkstemp
        // made.
        Discard(file);
        return false;
    }
    return true;
}

bool WriteAll(NewFile* file, const void* bytes, std::size_t size, int* error) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t written = write(static_cast<int>(file->handle), p, size);
        // A signal came before any byte was written, so the same piece is tried again.
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes is taken as a full disk; going on would loop for ever.
        if (written <= 0) {
            *error = written < 0 ? errno : ENOSPC;
            return false;
        }
        p += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SyncAndClose(NewFile* file, int* error) {
    int fd = static_cast<int>(file->handle);
    // Cleared before closing, so that Discard cannot close the number again, by when it might
    // belong to another file.
    file->handle = -1;
    bool synced = fsync(fd) == 0;
    if (!synced) *error = errno;
    bool closed = close(fd) == 0;
    if (synced && !closed) *error = errno;
    return synced && closed;
}

void Discard(NewFile* file) {
    if (file->handle >= 0) close(static_cast<int>(file->handle));
    file->handle = -1;
    if (!file->path.empty()) unlink(file->path.c_str());
    file->path.clear();
}

// rename swaps the name in one step: whoever opens target gets the old file or the new one, whole.
bool ReplaceWith(NewFile* file, const std::string& target, int* error) {
    if (rename(file->path.c_str(), target.c_str()) != 0) {
        *error = errno;
        return false;
    }
    file->path.clear();
    return true;
}

bool SyncFolderOf(const std::string& target, int* error) {
    // A folder can be opened only for reading, which is enough for fsync.
    int fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    // Some file systems cannot sync a folder, and say so with EINVAL: there
    // the rename lasts as their own rules say.
    bool synced = fsync(fd) == 0 || errno == EINVAL;
    // errno is saved before close, which could overwrite it.
    if (!synced) *error = errno;
    close(fd);
    return synced;
}

#endif
