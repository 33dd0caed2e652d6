#include "files/file_open.h"

#ifdef _WIN32

#include <windows.h>

#include <sys/stat.h>

#include <cerrno>
#include <cwchar>

namespace {

// The longest path that Windows accepts, with its "\\?\UNC\" prefix.
constexpr int kMaxWidePath = 32768;
wchar_t g_wide[kMaxWidePath];
wchar_t g_full[kMaxWidePath];

// A path of MAX_PATH characters or more opens only as an absolute path with
// the "\\?\" prefix, which also turns off the parsing of "." and "..": so
// the full path is made first.
const wchar_t* LongPathForm(const wchar_t* path) {
    if (std::wcslen(path) < MAX_PATH || std::wcsncmp(path, L"\\\\?\\", 4) == 0) return path;
    DWORD length = GetFullPathNameW(path, kMaxWidePath - 8, g_full + 8, nullptr);
    if (length == 0 || length >= kMaxWidePath - 8) return path;
    wchar_t* full = g_full + 8;
    if (full[0] == L'\\' && full[1] == L'\\') {  // \\server\share\...
        full += 2 - 8;
        std::wmemcpy(full, L"\\\\?\\UNC\\", 8);
    } else {
        full -= 4;
        std::wmemcpy(full, L"\\\\?\\", 4);
    }
    return full;
}

}  // namespace

std::FILE* OpenFileForReading(const char* path) {
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, g_wide, kMaxWidePath) == 0) {
        errno = EINVAL;  // not UTF-8, or too long for any Windows path
        return nullptr;
    }
    std::FILE* fp = _wfopen(LongPathForm(g_wide), L"rb");
    struct _stat64 status;
    if (fp != nullptr &&
        (_fstat64(_fileno(fp), &status) != 0 || (status.st_mode & _S_IFREG) == 0)) {
        std::fclose(fp);
        errno = 0;  // a device or a pipe: nothing a disk image is kept in
        return nullptr;
    }
    return fp;
}

namespace {

std::vector<wchar_t> WidePath(const char* path) {
    std::vector<wchar_t> wide(static_cast<std::size_t>(kMaxWidePath));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), kMaxWidePath) ==
        0)
        wide.clear();
    return wide;
}

}  // namespace

std::FILE* OpenFileForWriting(const char* path) {
    const std::vector<wchar_t> wide = WidePath(path);
    if (wide.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    return _wfopen(LongPathForm(wide.data()), L"wb");
}

bool MakeFolder(const char* path) {
    const std::vector<wchar_t> wide = WidePath(path);
    if (wide.empty()) {
        errno = EINVAL;
        return false;
    }
    return _wmkdir(LongPathForm(wide.data())) == 0;
}

bool SeekStream(std::FILE* stream, std::int64_t position) {
    return _fseeki64(stream, position, SEEK_SET) == 0;
}

std::int64_t StreamLength(std::FILE* stream) {
    return _fseeki64(stream, 0, SEEK_END) == 0 ? _ftelli64(stream) : -1;
}

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Opened without waiting, so that a FIFO with no writer cannot hang the open;
// then only a regular file is kept.
std::FILE* OpenFileForReading(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status;
    int error = 0;
    if (fstat(fd, &status) != 0) {
        error = errno;
    } else if (S_ISDIR(status.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(status.st_mode)) {
        error = -1;
    }
    int flags = error == 0 ? fcntl(fd, F_GETFL) : -1;
    std::FILE* fp = nullptr;
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) fp = fdopen(fd, "rb");
#ifdef POSIX_FADV_SEQUENTIAL
    // Every reader goes through its file front to back: a cold file is read
    // ahead in large pieces. Only advice: a refusal changes nothing.
    if (fp != nullptr) (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    if (fp == nullptr) {
        if (error == 0) error = errno;
        close(fd);
        errno = error > 0 ? error : 0;  // 0: neither a file nor a folder
    }
    return fp;
}

std::FILE* OpenFileForWriting(const char* path) {
    return std::fopen(path, "wb");
}

bool MakeFolder(const char* path) {
    return mkdir(path, 0777) == 0;
}

bool SeekStream(std::FILE* stream, std::int64_t position) {
    const auto to = static_cast<off_t>(position);
    if (to != position) {
        errno = EOVERFLOW;
        return false;
    }
    return fseeko(stream, to, SEEK_SET) == 0;
}

std::int64_t StreamLength(std::FILE* stream) {
    return fseeko(stream, 0, SEEK_END) == 0 ? static_cast<std::int64_t>(ftello(stream)) : -1;
}

#endif

std::size_t ReadFromStream(std::FILE* stream, void* buf, std::size_t size, int* error) {
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t got = 0;
    *error = 0;
    while (got < size) {
        errno = 0;
        got += std::fread(out + got, 1, size - got, stream);
        if (got == size || std::ferror(stream) == 0) break;
        if (errno != EINTR) {
            *error = errno != 0 ? errno : EIO;
            break;
        }
        std::clearerr(stream);
    }
    return got;
}

bool ReadWholeStream(std::FILE* stream, std::vector<unsigned char>* bytes, int* error) {
    constexpr std::size_t kChunk = 0x10000;
    bytes->clear();
    for (;;) {
        const std::size_t at = bytes->size();
        bytes->resize(at + kChunk);
        const std::size_t got = ReadFromStream(stream, bytes->data() + at, kChunk, error);
        bytes->resize(at + got);
        if (*error != 0) return false;
        if (got < kChunk) return true;
    }
}
