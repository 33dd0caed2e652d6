// What the fuzz targets share: the check that ends a run on a broken
// promise, and the scratch file that each input is written to, since the
// reader opens files by path.
#ifndef D88_FUZZ_FUZZ_SUPPORT_H
#define D88_FUZZ_FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// A path under TMPDIR (or /tmp) that no other fuzzing process uses.
inline std::string ScratchPath(const char* kind) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/d88-" + kind + "-fuzz-" +
           std::to_string(static_cast<long>(getpid()));
}

inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr, "scratch file");
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

#endif
