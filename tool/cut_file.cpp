#include "tool/cut_file.h"

#include <cerrno>
#include <cstring>

const char kProgramName[] = "d88cut";
D88Image g_disk;
unsigned char g_cutBuffer[kCutBufferSize];
std::FILE* g_outFile = nullptr;

namespace {

// Flushed at once: with standard output closed, the next output file would
// take its descriptor, and buffered progress text must never land in it.
void PrintProgress(const char* name) {
    std::printf("cutting ... %s\n", name);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", kProgramName,
                     std::strerror(errno));
    }
}

// Messages are written only while no output file is open, for the same reason.
bool WriteOutput(const char* name, const unsigned char* data, int length) {
    g_outFile = std::fopen(name, "wb");
    if (g_outFile == nullptr) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", kProgramName, name,
                     std::strerror(errno));
        return false;
    }
    bool failed = false;
    int error = 0;
    const auto size = static_cast<std::size_t>(length);
    if (std::fwrite(data, 1, size, g_outFile) != size) {
        failed = true;
        error = errno;
    }
    if (std::fclose(g_outFile) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    g_outFile = nullptr;
    if (failed) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgramName, name,
                     error != 0 ? std::strerror(error) : "write failed");
        return false;
    }
    return true;
}

}  // namespace

bool CutFile(const char* name, int track, int c, int h, int r, int n, int offset, int length) {
    if (offset < 0 || length < 0 || offset > kCutBufferSize - length) return false;
    int wanted = offset + length;
    // What no read of this item delivers must come out as zeros, never as
    // bytes that an earlier item left in the buffer.
    std::memset(g_cutBuffer, 0, static_cast<std::size_t>(wanted));
    int got = g_disk.ReadSectors(track, c, h, r, n, g_cutBuffer, wanted);
    if (got == 0) return false;

    PrintProgress(name);
    if (got < wanted) {
        int itemBytes = got > offset ? got - offset : 0;
        std::fprintf(stderr, "%s: warning: %s: only %d of %d bytes could be read\n", kProgramName,
                     name, itemBytes, length);
    }
    return WriteOutput(name, g_cutBuffer + offset, length);
}
