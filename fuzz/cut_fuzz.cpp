// Runs the whole d88cut extraction over the input as a D88 file, writing its
// outputs in a scratch folder, and checks what it leaves there.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "commands/d88cut.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string g_path;

struct Output {
    const char* name;
    long size;
};
const Output kOutputs[] = {
    {"PROG", 12288}, {"MUS00", 1024}, {"MUS01", 1024}, {"MUS02", 2048}, {"MUS03", 2048},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string dir = ScratchPath("cut");
    if (mkdir(dir.c_str(), 0700) != 0 || chdir(dir.c_str()) != 0) std::abort();
    g_path = dir + "/disk.d88";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const Output& output : kOutputs)
        std::remove(output.name);
    WriteInput(g_path, data, size);

    char program[] = "d88cut";
    char* argv[] = {program, &g_path[0], nullptr};
    if (RunD88Cut(2, argv) != 0) std::abort();

    // Every file written holds its block's full length.
    for (const Output& output : kOutputs) {
        struct stat info;
        if (stat(output.name, &info) == 0 && info.st_size != output.size) std::abort();
    }
    return 0;
}
