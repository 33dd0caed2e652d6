#include "files/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <numeric>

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

#include <algorithm>

namespace {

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
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME" beside the target, as on other systems (a name of 255 UTF-16
// units is the limit; a longer one is cut and told apart by a hash).
std::string HiddenStem(const std::string& target) {
    const std::string name = NameOf(target);
    constexpr std::size_t kRoom = 255 - 24;
    if (Widen(name).size() + 1 <= kRoom) return FolderOf(target) + "\\." + name;
    const std::string tag = NameTag(name);
    std::string cut = CutAtCharacter(name, kRoom);
    while (!cut.empty() && Widen(cut).size() + 1 + tag.size() > kRoom)
        cut = CutAtCharacter(cut, cut.size() - 1);
    return FolderOf(target) + "\\." + cut + tag;
}

// A console's Ctrl-C, Ctrl-Break or close ends the program on a thread of its
// own: there the new file and the lock file are removed first.
wchar_t g_guardedCopy[MAX_PATH * 4];
wchar_t g_guardedLock[MAX_PATH * 4];
volatile LONG g_guarding = 0;

BOOL WINAPI RemoveGuarded(DWORD /*event*/) {
    if (g_guarding != 0) {
        if (g_guardedCopy[0] != L'\0') DeleteFileW(g_guardedCopy);
        if (g_guardedLock[0] != L'\0') DeleteFileW(g_guardedLock);
    }
    return FALSE;  // and then the end the event would have made
}

void Remember(wchar_t* into, std::size_t size, const std::string& path) {
    std::wstring wide = Widen(path);
    if (wide.size() >= size) wide.clear();
    std::copy(wide.begin(), wide.end(), into);
    into[wide.size()] = L'\0';
}

void BeginGuard(const std::string& lockPath) {
    Remember(g_guardedLock, sizeof g_guardedLock / sizeof g_guardedLock[0], lockPath);
    g_guardedCopy[0] = L'\0';
    SetConsoleCtrlHandler(RemoveGuarded, TRUE);
    InterlockedExchange(&g_guarding, 1);
}

void GuardCopy(const std::string& path) {
    if (g_guarding == 0) return;
    InterlockedExchange(&g_guarding, 0);
    Remember(g_guardedCopy, sizeof g_guardedCopy / sizeof g_guardedCopy[0], path);
    InterlockedExchange(&g_guarding, 1);
}

void EndGuard() {
    if (g_guarding == 0) return;
    InterlockedExchange(&g_guarding, 0);
    SetConsoleCtrlHandler(RemoveGuarded, FALSE);
}

}  // namespace

bool GetFileFacts(const char* path, FileFacts* facts) {
    *facts = FileFacts{};
    std::wstring wide = Widen(path);
    HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        errno = ErrnoOf(error);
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
    return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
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

LockOutcome LockTarget(const std::string& target, TargetLock* lock, int* error) {
    const std::string path = HiddenStem(target) + ".d88lock";
    lock->path = path;
    // Not shared for deleting: no one removes it while another holds it open.
    HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        *error = ErrnoOf(failure);
        if (failure == ERROR_SHARING_VIOLATION) return LockOutcome::kBusy;
        return NameExists(path.c_str()) ? LockOutcome::kRefused : LockOutcome::kNoRoom;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        DWORD failure = GetLastError();
        *error = ErrnoOf(failure);
        CloseHandle(handle);
        return failure == ERROR_LOCK_VIOLATION ? LockOutcome::kBusy : LockOutcome::kRefused;
    }
    lock->handle = reinterpret_cast<std::intptr_t>(handle);
    BeginGuard(path);
    return LockOutcome::kLocked;
}

// A console's event runs on a thread of its own and ends the program; after
// the rename its guard has nothing left to remove.
void HoldSignalsFromReplace(TargetLock* lock) {
    lock->holdingSignals = true;
}

void UnlockTarget(TargetLock* lock) {
    if (lock->handle == -1) return;
    EndGuard();
    CloseHandle(reinterpret_cast<HANDLE>(lock->handle));
    // Another writer that holds it open keeps it, and takes it next.
    DeleteFileW(Widen(lock->path).c_str());
    lock->handle = -1;
    lock->path.clear();
}

void RemoveLeftCopies(const std::string& target) {
    const std::string stem = HiddenStem(target);
    const std::wstring stemName = Widen(NameOf(stem));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Widen(stem + ".d88*-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (IsLeftCopy(stemName, name))
            DeleteFileW((Widen(FolderOf(target) + "\\") + name).c_str());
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
        HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file->handle = reinterpret_cast<std::intptr_t>(handle);
            file->path = path;
            GuardCopy(path);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    *error = ErrnoOf(GetLastError());
    return false;
}

bool WriteAll(NewFile* file, const void* bytes, std::size_t size, int* error) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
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
    if (!synced) *error = ErrnoOf(GetLastError());
    bool closed = CloseHandle(handle) != 0;
    if (synced && !closed) *error = ErrnoOf(GetLastError());
    file->handle = -1;
    return synced && closed;
}

void Discard(NewFile* file) {
    if (file->handle != -1) CloseHandle(reinterpret_cast<HANDLE>(file->handle));
    file->handle = -1;
    if (!file->path.empty()) DeleteFileW(Widen(file->path).c_str());
    file->path.clear();
    GuardCopy(std::string());
}

bool ReplaceWith(NewFile* file, const std::string& target, int* error) {
    if (!MoveFileExW(Widen(file->path).c_str(), Widen(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = ErrnoOf(GetLastError());
        return false;
    }
    file->path.clear();
    GuardCopy(std::string());
    return true;
}

// MOVEFILE_WRITE_THROUGH has made the rename last already.
bool SyncFolderOf(const std::string& /*target*/, int* /*error*/) {
    return true;
}

#else

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// ".NAME", the start of every name beside target; a NAME too long for the
// folder's limit with an ending after it is cut at a character's start and
// told apart by a hash of the whole, the same for every writer of target.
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

// What a signal removes on its way: written only while no signal is guarded.
char g_guardedCopy[PATH_MAX + 1];
char g_guardedLock[PATH_MAX + 1];
volatile sig_atomic_t g_guarding = 0;
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr std::size_t kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];
struct sigaction g_oldActions[kGuardedCount];
// The mask before the signals were held from the rename on.
sigset_t g_maskBeforeReplace;

void RemoveGuarded(int signal) {
    if (g_guarding != 0) {
        if (g_guardedCopy[0] != '\0') unlink(g_guardedCopy);
        if (g_guardedLock[0] != '\0') unlink(g_guardedLock);
    }
    // Then the end the signal would have made.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

void Remember(char* into, const std::string& path) {
    if (path.size() > PATH_MAX) {
        into[0] = '\0';
        return;
    }
    std::memcpy(into, path.c_str(), path.size() + 1);
}

// Holds the guarded signals back while a file the guard must know of comes
// or goes, so that no signal sees the one without the other.
class GuardedSignalsHeld {
  public:
    GuardedSignalsHeld() {
        sigset_t guarded;
        sigemptyset(&guarded);
        for (int signal : kGuardedSignals)
            sigaddset(&guarded, signal);
        sigprocmask(SIG_BLOCK, &guarded, &m_old);
    }
    ~GuardedSignalsHeld() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }
    GuardedSignalsHeld(const GuardedSignalsHeld&) = delete;
    GuardedSignalsHeld& operator=(const GuardedSignalsHeld&) = delete;

  private:
    sigset_t m_old;
};

void BeginGuard(const std::string& lockPath) {
    Remember(g_guardedLock, lockPath);
    g_guardedCopy[0] = '\0';
    struct sigaction action {};
    action.sa_handler = RemoveGuarded;
    sigemptyset(&action.sa_mask);
    for (int signal : kGuardedSignals)
        sigaddset(&action.sa_mask, signal);
    // A signal ignored on entry (nohup, a script's background job) is the
    // caller's choice, and stays ignored.
    for (std::size_t i = 0; i < kGuardedCount; ++i) {
        sigaction(kGuardedSignals[i], nullptr, &g_oldActions[i]);
        if (g_oldActions[i].sa_handler != SIG_IGN) sigaction(kGuardedSignals[i], &action, nullptr);
    }
    g_guarding = 1;
}

void EndGuard() {
    if (g_guarding == 0) return;
    g_guarding = 0;
    for (std::size_t i = 0; i < kGuardedCount; ++i)
        sigaction(kGuardedSignals[i], &g_oldActions[i], nullptr);
}

// Drops the guarded signals that came while they were held, unless the
// caller held them itself: an action of SIG_IGN discards a pending signal.
void DropHeldSignals() {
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
}

}  // namespace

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
            BeginGuard(path);
            return LockOutcome::kLocked;
        }
        close(fd);
    }
    *error = EAGAIN;
    return LockOutcome::kRefused;
}

void HoldSignalsFromReplace(TargetLock* lock) {
    if (lock->handle < 0 || lock->holdingSignals) return;
    sigset_t guarded;
    sigemptyset(&guarded);
    for (int signal : kGuardedSignals)
        sigaddset(&guarded, signal);
    sigprocmask(SIG_BLOCK, &guarded, &g_maskBeforeReplace);
    lock->holdingSignals = true;
}

void UnlockTarget(TargetLock* lock) {
    if (lock->handle < 0) return;
    {
        GuardedSignalsHeld held;
        EndGuard();
        unlink(lock->path.c_str());
        close(static_cast<int>(lock->handle));
        lock->handle = -1;
        lock->path.clear();
    }
    if (lock->holdingSignals) {
        DropHeldSignals();
        sigprocmask(SIG_SETMASK, &g_maskBeforeReplace, nullptr);
        lock->holdingSignals = false;
    }
}

void RemoveLeftCopies(const std::string& target) {
    const std::string stem = NameOf(HiddenStem(target));
    const std::string folder = FolderOf(target);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const struct dirent* entry = readdir(dir)) {
        if (IsLeftCopy(stem, std::string(entry->d_name)))
            unlink((folder + "/" + entry->d_name).c_str());
    }
    closedir(dir);
}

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
    if (g_guarding != 0) Remember(g_guardedCopy, file->path);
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

void Discard(NewFile* file) {
    if (file->handle >= 0) close(static_cast<int>(file->handle));
    file->handle = -1;
    GuardedSignalsHeld held;
    if (!file->path.empty()) unlink(file->path.c_str());
    file->path.clear();
    g_guardedCopy[0] = '\0';
}

bool ReplaceWith(NewFile* file, const std::string& target, int* error) {
    GuardedSignalsHeld held;
    if (rename(file->path.c_str(), target.c_str()) != 0) {
        *error = errno;
        return false;
    }
    file->path.clear();
    g_guardedCopy[0] = '\0';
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
    close(fd);
    return synced;
}

#endif
