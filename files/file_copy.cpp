#include "files/file_copy.h"

#include <cerrno>

#ifdef _WIN32

#include <windows.h>

bool WriteAt(NewFile* file, std::int64_t position, const void* bytes, std::size_t size,
             int* error) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
        // WriteFile counts in 32 bits, so a larger size goes in pieces of 1 GiB: 2.5 GiB takes
        // three writes when each is complete.
        const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        OVERLAPPED at{};
        // The 64-bit position is split in halves: 0x180000000 gives Offset 0x80000000 and
        // OffsetHigh 1.
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file->handle), p, piece, &written, &at) ||
            written == 0) {
            *error = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
            return false;
        }
        p += written;
        size -= written;
        position += written;
    }
    return true;
}

#else

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

bool WriteAt(NewFile* file, std::int64_t position, const void* bytes, std::size_t size,
             int* error) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written =
            pwrite(static_cast<int>(file->handle), p, size, static_cast<off_t>(position));
        if (written < 0 && errno == EINTR) continue;
        // A write of nothing sets no errno, so it is reported as a full disk; stopping here also
        // keeps the loop from spinning.
        if (written <= 0) {
            *error = written < 0 ? errno : ENOSPC;
            return false;
        }
        p += written;
        size -= static_cast<std::size_t>(written);
        position += written;
    }
    return true;
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)

#include <linux/fs.h>
#include <sys/ioctl.h>

// Finds out by trying: on success the input's first block, or all of a small input, is already in
// file at offset 0.
bool KernelSharesBlocks(std::FILE* input, NewFile* file) {
    struct stat in;
    struct stat out;
    const int to = static_cast<int>(file->handle);
    if (fstat(fileno(input), &in) != 0 || fstat(to, &out) != 0 || out.st_blksize <= 0) return false;
    // A clone is of whole blocks, or of all to the end of the file.
    const bool whole = in.st_size <= out.st_blksize;
    // A length of 0 means to the end of the input. With 4096-byte blocks, a 10000-byte input has
    // 4096 bytes cloned, a 3000-byte one everything.
    file_clone_range range{fileno(input), 0, whole ? 0 : static_cast<std::uint64_t>(out.st_blksize),
                           0};
    return ioctl(to, FICLONERANGE, &range) == 0;
}

std::int64_t CopyInKernel(std::FILE* input, NewFile* file, std::int64_t position, std::int64_t size,
                          int* error) {
    auto from = static_cast<off_t>(position);
    auto to = static_cast<off_t>(position);
    std::int64_t copied = 0;
    *error = 0;
    while (copied < size) {
        // The kernel advances from and to itself, and the input descriptor's own offset stays put.
        const ssize_t got = copy_file_range(fileno(input), &from, static_cast<int>(file->handle),
                                            &to, static_cast<std::size_t>(size - copied), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) *error = errno;
        // Bytes copied before a failure still count, so the caller can resume at position plus the
        // result.
        if (got <= 0) break;
        copied += got;
    }
    return copied;
}

#endif
#endif

#if !defined(__linux__) || defined(__EMSCRIPTEN__)

// No block sharing and no kernel copy: the walk's bytes are written.
std::int64_t CopyInKernel(std::FILE* /*input*/, NewFile* /*file*/, std::int64_t /*position*/,
                          std::int64_t /*size*/, int* error) {
    *error = ENOSYS;
    return 0;
}

bool KernelSharesBlocks(std::FILE* /*input*/, NewFile* /*file*/) {
    return false;
}

#endif
