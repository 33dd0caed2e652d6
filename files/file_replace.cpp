#include "files/file_replace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <numeric>

#include "files/signal_guard.h"

namespace {

// "~" and 8 hex digits that tell a cut name apart: FNV-1a of the whole,
// the same for every writer of one target.
std::string NameTag(const std::string& name) {
    const std::uint32_t hash = std::accumulate(
        name.begin(), name.end(), 2166136261u,
        [](std::uint32_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * 16777619u; });
    char tag[16];
    std::snprintf(tag, sizeof tag, "~%08x", static_cast<unsigned>(hash));
    return tag;
}

// name cut to at most keep bytes, at the start of a UTF-8 character.
std::string CutAtCharacter(const std::string& name, std::size_t keep) {
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return name.substr(0, keep < name.size() ? keep : name.size());
}

// Whether the name ends in "-" and the six letters or digits that make a
// new file's name unique.
template <typename Char>
bool EndsUnique(const std::basic_string<Char>& name, std::size_t from) {
    if (name.size() != from + 7 || name[from] != '-') return false;
    for (std::size_t i = from + 1; i < name.size(); ++i) {
        const Char c = name[i];
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Whether entry is a new file that one of the writers made for the target
// whose hidden stem is stem: "STEM.PROGRAM-XXXXXX", and nothing else (a
// user's ".game.d88.d88old-backup" is no such file).
template <typename Char>
bool IsLeftCopy(const std::basic_string<Char>& stem, const std::basic_string<Char>& entry) {
    if (entry.compare(0, stem.size(), stem) != 0) return false;
    for (int i = 0; i < kWriterProgramCount; ++i) {
        const std::string middle = std::string(".") + kWriterPrograms[i];
        const std::basic_string<Char> wide(middle.begin(), middle.end());
        if (entry.compare(stem.size(), wide.size(), wide) == 0 &&
            EndsUnique(entry, stem.size() + wide.size()))
            return true;
    }
    return false;
}

}  // namespace

const char* const kWriterPrograms[] = {"d88copy", "d88put", "d88merge", "d88conv", "d88fs"};
const int kWriterProgramCount = sizeof kWriterPrograms / sizeof kWriterPrograms[0];

bool SameContents(const FileFacts& before, const FileFacts& after) {
    return after.exists && after.device == before.device && after.inode == before.inode &&
           after.size == before.size && after.modified == before.modified;
}

#ifdef _WIN32

#include <windows.h>

std::wstring WindowsName(const std::string& utf8) {
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], size);
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}

int ErrnoOfWindowsError(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

namespace {

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// On Windows a name of 255 UTF-16 units is the limit.
std::string HiddenStem(const std::string& target) {
    const std::string name = NameOf(target);
    constexpr std::size_t kRoom = 255 - 24;
    if (WindowsName(name).size() + 1 <= kRoom) return FolderOf(target) + "\\." + name;
    const std::string tag = NameTag(name);
    std::string cut = CutAtCharacter(name, kRoom);
    while (!cut.empty() && WindowsName(cut).size() + 1 + tag.size() > kRoom)
        cut = CutAtCharacter(cut, cut.size() - 1);
    return FolderOf(target) + "\\." + cut + tag;
}

bool GetFileFacts(const char* path, FileFacts* facts) {
    *facts = FileFacts{};
    std::wstring wide = WindowsName(path);
    HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = ErrnoOfWindowsError(error);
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
    facts->inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    facts->size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    facts->modified =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    facts->mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    facts->owner = -1;
    facts->group = -1;
    facts->links = info.nNumberOfLinks;
    return true;
}

bool NameExists(const char* path) {
    return GetFileAttributesW(WindowsName(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReplacedPath(const char* path) {
    return path;
}

bool SameFile(const FileFacts& a, const FileFacts& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

bool MayWrite(const std::string& /*target*/, const FileFacts& facts, int* error) {
    if ((facts.mode & 0222) != 0) return true;
    *error = EACCES;
    return false;
}

// A file this run reads is open, and Windows removes no open file.
void RemoveLeftCopies(const std::string& target, const std::vector<FileFacts>& /*read*/) {
    const std::string stem = HiddenStem(target);
    const std::wstring stemName = WindowsName(NameOf(stem));
    WIN32_FIND_DATAW found;
    // Nothing found, or a folder that cannot be listed: a left copy is only
    // a hidden file that nothing reads, and the write goes on without it.
    HANDLE search = FindFirstFileW(WindowsName(stem + ".d88*-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        // One that cannot be removed stays for the next writer to try.
        if (IsLeftCopy(stemName, name))
            DeleteFileW((WindowsName(FolderOf(target) + "\\") + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool CreateBeside(const std::string& target, const FileFacts& /*existing*/, const char* program,
                  NewFile* file, Kept* kept, int* error) {
    *kept = Kept{};  // a new file takes its folder's permissions, as Windows does
    const std::string stem = HiddenStem(target) + "." + program + "-";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char unique[16];
        std::snprintf(unique, sizeof unique, "%06u",
                      static_cast<unsigned>((GetCurrentProcessId() * 100 + attempt) % 1000000));
        std::string path = stem + unique;
        GuardedSignalsHeld held;
        HANDLE handle = CreateFileW(WindowsName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file->handle = reinterpret_cast<std::intptr_t>(handle);
            file->path = path;
            if (GuardFile(path)) return true;
            *error = EMFILE;
            Discard(file);
            return false;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    *error = ErrnoOfWindowsError(GetLastError());
    return false;
}

bool WriteAll(NewFile* file, const void* bytes, std::size_t size, int* error) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
        DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file->handle), p, piece, &written, nullptr) ||
            written == 0) {
            *error = ErrnoOfWindowsError(GetLastError());
            return false;
        }
        p += written;
        size -= written;
    }
    return true;
}

std::int64_t ModifiedSeconds(const FileFacts& facts) {
    // A FILETIME counts 100 ns from 1601.
    constexpr std::int64_t kTicksPerSecond = 10000000;
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
    return facts.modified / kTicksPerSecond - kSecondsFrom1601To1970;
}

bool SetLength(NewFile* /*file*/, std::int64_t /*length*/, int* /*error*/) {
    return true;
}

bool SyncAndClose(NewFile* file, int* error) {
    auto handle = reinterpret_cast<HANDLE>(file->handle);
    bool synced = FlushFileBuffers(handle) != 0;
    if (!synced) *error = ErrnoOfWindowsError(GetLastError());
    bool closed = CloseHandle(handle) != 0;
    if (synced && !closed) *error = ErrnoOfWindowsError(GetLastError());
    file->handle = -1;
    return synced && closed;
}

// The file is thrown away after the failure the caller reports: its bytes
// are not wanted, so a failed close loses nothing, and one that cannot be
// removed is a left copy that the next writer of the target removes.
void Discard(NewFile* file) {
    if (file->handle != -1) CloseHandle(reinterpret_cast<HANDLE>(file->handle));
    file->handle = -1;
    GuardedSignalsHeld held;
    if (!file->path.empty()) DeleteFileW(WindowsName(file->path).c_str());
    UnguardFile(file->path);
    file->path.clear();
}

bool ReplaceWith(NewFile* file, const std::string& target, int* error) {
    GuardedSignalsHeld held;
    if (!MoveFileExW(WindowsName(file->path).c_str(), WindowsName(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = ErrnoOfWindowsError(GetLastError());
        return false;
    }
    UnguardFile(file->path);
    file->path.clear();
    return true;
}

// MOVEFILE_WRITE_THROUGH has made the rename last already.
bool SyncFolderOf(const std::string& /*target*/, int* /*error*/) {
    return true;
}

#else

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/xattr.h>
#endif

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::int64_t Nanoseconds(const struct timespec& time) {
    return std::int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
}

// The longest ending that a name beside the target gets: ".d88merge-XXXXXX".
constexpr std::size_t kLongestEnding = 24;

}  // namespace

std::string HiddenStem(const std::string& target) {
    const std::string name = NameOf(target);
    long limit = pathconf(FolderOf(target).c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    const auto room = static_cast<std::size_t>(limit);
    if (1 + name.size() + kLongestEnding <= room) return FolderOf(target) + "/." + name;
    const std::string tag = NameTag(name);
    return FolderOf(target) + "/." + CutAtCharacter(name, room - 1 - kLongestEnding - tag.size()) +
           tag;
}

bool GetFileFacts(const char* path, FileFacts* facts) {
    *facts = FileFacts{};
    struct stat status;
    if (stat(path, &status) != 0) return errno == ENOENT;
    facts->exists = true;
    facts->regular = S_ISREG(status.st_mode);
    facts->folder = S_ISDIR(status.st_mode);
    facts->device = status.st_dev;
    facts->inode = status.st_ino;
    facts->size = status.st_size;
    facts->modified = Nanoseconds(status.st_mtim);
    facts->mode = status.st_mode & 07777;
    facts->owner = status.st_uid;
    facts->group = status.st_gid;
    facts->links = static_cast<std::int64_t>(status.st_nlink);
    return true;
}

bool NameExists(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0;
}

// A link is followed as far as it goes, whether or not its last target
// exists: a dangling link at the output makes the file it names.
std::string ReplacedPath(const char* path) {
    std::string target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
        std::vector<char> link(PATH_MAX + 1);
        ssize_t length = readlink(target.c_str(), link.data(), link.size() - 1);
        if (length <= 0) return target;
        std::string next(link.data(), static_cast<std::size_t>(length));
        target = next[0] == '/' ? next : FolderOf(target).append("/").append(next);
    }
    return target;
}

bool SameFile(const FileFacts& a, const FileFacts& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

bool MayWrite(const std::string& target, const FileFacts& facts, int* error) {
    if (access(target.c_str(), W_OK) != 0) {
        *error = errno;
        return false;
    }
    if ((facts.mode & 0222) != 0) return true;
    *error = EACCES;
    return false;
}

namespace {

// Whether the file at path is one of the files read.
bool IsRead(const std::string& path, const std::vector<FileFacts>& read) {
    FileFacts facts;
    if (!GetFileFacts(path.c_str(), &facts)) return true;  // untold: kept
    return std::any_of(read.begin(), read.end(),
                       [&](const FileFacts& file) { return SameFile(file, facts); });
}

}  // namespace

void RemoveLeftCopies(const std::string& target, const std::vector<FileFacts>& read) {
    const std::string stem = NameOf(HiddenStem(target));
    const std::string folder = FolderOf(target);
    // A folder that cannot be listed keeps what was left: a left copy is
    // only a hidden file that nothing reads, and the write goes on without
    // it (a folder that takes no new file refuses the write anyway).
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const struct dirent* entry = readdir(dir)) {
        // One that cannot be removed stays for the next writer to try.
        const std::string path = folder + "/" + entry->d_name;
        if (IsLeftCopy(stem, std::string(entry->d_name)) && !IsRead(path, read))
            unlink(path.c_str());
    }
    closedir(dir);
}

namespace {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// Gives fd the extended attributes of the file at target, its access ACL
// among them, as cp --preserve=xattr does: the errno of the first that
// cannot be kept, or 0. Security labels are the system's to give.
int KeepAttributes(const std::string& target, int fd) {
    const char* path = target.c_str();
    ssize_t length = listxattr(path, nullptr, 0);
    if (length <= 0) return length == 0 || errno == ENOTSUP ? 0 : errno;
    std::vector<char> names(static_cast<std::size_t>(length));
    length = listxattr(path, names.data(), names.size());
    if (length < 0) return errno;
    int failure = 0;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + length;
         name += std::strlen(name) + 1) {
        if (std::strncmp(name, "security.", 9) == 0) continue;
        const ssize_t size = getxattr(path, name, nullptr, 0);
        value.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        const ssize_t got = size < 0 ? -1 : getxattr(path, name, value.data(), value.size());
        if ((got < 0 || fsetxattr(fd, name, value.data(), static_cast<std::size_t>(got), 0) != 0) &&
            failure == 0)
            failure = errno;
    }
    return failure;
}
#else
int KeepAttributes(const std::string& /*target*/, int /*fd*/) {
    return 0;
}
#endif

}  // namespace

bool CreateBeside(const std::string& target, const FileFacts& existing, const char* program,
                  NewFile* file, Kept* kept, int* error) {
    std::string name = HiddenStem(target) + "." + program + "-XXXXXX";
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    GuardedSignalsHeld held;
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    file->handle = fd;
    file->path = path.data();
    if (!GuardFile(file->path)) {
        *error = EMFILE;
        Discard(file);
        return false;
    }
    *kept = Kept{};
    mode_t mode = existing.exists ? static_cast<mode_t>(existing.mode) : 0;
    if (existing.exists) {
        // The owner first, and where that is not allowed the group alone.
        const auto owner = static_cast<uid_t>(existing.owner);
        const auto group = static_cast<gid_t>(existing.group);
        if (fchown(fd, owner, group) != 0) {
            kept->owner = false;
            kept->group = fchown(fd, static_cast<uid_t>(-1), group) == 0;
        }
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // mkstemp makes it 0600; and a change of owner clears set-ID bits, so
    // the mode comes last.
    // A file system without modes (FAT through FUSE) says so: the file is
    // still sound, and the caller warns that its mode could not be kept.
    if (fchmod(fd, mode) != 0) {
        if (errno == ENOSYS || errno == EOPNOTSUPP || errno == ENOTSUP) {
            kept->modeError = errno;
            return true;
        }
        *error = errno;
        Discard(file);
        return false;
    }
    // After the mode: an access ACL sets the group bits again, as it did.
    if (existing.exists) kept->attributesError = KeepAttributes(target, fd);
    return true;
}

bool WriteAll(NewFile* file, const void* bytes, std::size_t size, int* error) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t written = write(static_cast<int>(file->handle), p, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            *error = written < 0 ? errno : ENOSPC;
            return false;
        }
        p += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::int64_t ModifiedSeconds(const FileFacts& facts) {
    constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
    return facts.modified / kNanosecondsPerSecond;
}

bool SetLength(NewFile* file, std::int64_t length, int* error) {
#ifdef __EMSCRIPTEN__
    if (ftruncate(static_cast<int>(file->handle), static_cast<off_t>(length)) != 0) {
        *error = errno;
        return false;
    }
#else
    (void)file;
    (void)length;
    *error = 0;
#endif
    return true;
}

bool SyncAndClose(NewFile* file, int* error) {
    int fd = static_cast<int>(file->handle);
    file->handle = -1;
    bool synced = fsync(fd) == 0;
    if (!synced) *error = errno;
    bool closed = close(fd) == 0;
    if (synced && !closed) *error = errno;
    return synced && closed;
}

// The file is thrown away after the failure the caller reports: its bytes
// are not wanted, so a failed close loses nothing, and one that cannot be
// removed is a left copy that the next writer of the target removes.
void Discard(NewFile* file) {
    if (file->handle >= 0) close(static_cast<int>(file->handle));
    file->handle = -1;
    GuardedSignalsHeld held;
    if (!file->path.empty()) unlink(file->path.c_str());
    UnguardFile(file->path);
    file->path.clear();
}

bool ReplaceWith(NewFile* file, const std::string& target, int* error) {
    GuardedSignalsHeld held;
    if (rename(file->path.c_str(), target.c_str()) != 0) {
        *error = errno;
        return false;
    }
    UnguardFile(file->path);
    file->path.clear();
    return true;
}

bool SyncFolderOf(const std::string& target, int* error) {
    int fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    // Some file systems cannot sync a folder, and say so with EINVAL: there
    // the rename lasts as their own rules say.
    bool synced = fsync(fd) == 0 || errno == EINVAL;
    if (!synced) *error = errno;
    close(fd);  // only read: a failed close loses nothing
    return synced;
}

#endif
