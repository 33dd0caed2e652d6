// Puts block files made from the input's head into the disk made of the rest,
// in a scratch folder, and checks the promise: a refusal leaves OUT as it was
// and nothing beside it; a put leaves an OUT from which d88cut cuts the
// block files given, and a disk otherwise FILE's size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/d88cut.h"
#include "commands/d88put.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string g_dir;
const char* const kNames[] = {"PROG", "MUS00", "MUS01", "MUS02", "MUS03"};
const int kLengths[] = {12288, 1024, 1024, 2048, 2048};
const char kOldOut[] = "the old OUT";

std::string ReadAll(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
        bytes.append(block, got);
    std::fclose(file);
    return bytes;
}

int Entries(const std::string& dir) {
    DIR* folder = opendir(dir.c_str());
    Check(folder != nullptr, "scratch folder");
    int count = 0;
    while (const dirent* entry = readdir(folder))
        count += entry->d_name[0] == '.' && entry->d_name[1] == '\0' ? 0 : 1;
    closedir(folder);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = ScratchPath("put");
    Check(mkdir(g_dir.c_str(), 0700) == 0 && mkdir((g_dir + "/blocks").c_str(), 0700) == 0 &&
              mkdir((g_dir + "/cut").c_str(), 0700) == 0,
          "scratch folders");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The head says, for each block, whether its file is there and whether
    // it has the block's length; the files are filled with the disk's bytes.
    if (size < 5) return 0;
    std::vector<std::string> given(5);
    for (int b = 0; b < 5; ++b) {
        const std::string path = g_dir + "/blocks/" + kNames[b];
        std::remove(path.c_str());
        if (data[b] % 3 == 0) continue;
        std::size_t length = static_cast<std::size_t>(kLengths[b]) - (data[b] % 3 == 2 ? 1 : 0);
        for (std::size_t i = 0; i < length; ++i)
            given[b] += static_cast<char>(data[(i * 31 + b) % size] ^ data[b]);
        WriteInput(path, reinterpret_cast<const uint8_t*>(given[b].data()), given[b].size());
    }
    const std::string disk = g_dir + "/disk.d88";
    const std::string out = g_dir + "/out.d88";
    WriteInput(disk, data + 5, size - 5);
    WriteInput(out, reinterpret_cast<const uint8_t*>(kOldOut), sizeof kOldOut - 1);
    const int entries = Entries(g_dir);

    std::string blocks = g_dir + "/blocks";
    char program[] = "d88put";
    char dirOption[] = "-C";
    char outOption[] = "-o";
    char* argv[] = {program,
                    dirOption,
                    &blocks[0],
                    outOption,
                    const_cast<char*>(out.c_str()),
                    const_cast<char*>(disk.c_str()),
                    nullptr};
    int status = RunD88Put(6, argv);
    Check(status == 0 || status == 1, "exit status");
    Check(Entries(g_dir) == entries, "no file left beside OUT");
    if (status == 1) {
        Check(ReadAll(out) == kOldOut, "a refusal leaves OUT as it was");
        return 0;
    }
    Check(ReadAll(out).size() == size - 5, "a put keeps FILE's size");
    // What d88cut cuts from OUT is what was put.
    Check(chdir((g_dir + "/cut").c_str()) == 0, "cut folder");
    for (const char* name : kNames)
        std::remove(name);
    char cutProgram[] = "d88cut";
    char* cutArgv[] = {cutProgram, const_cast<char*>(out.c_str()), nullptr};
    RunD88Cut(2, cutArgv);
    for (int b = 0; b < 5; ++b) {
        if (!given[b].empty()) Check(ReadAll(kNames[b]) == given[b], "the block comes back");
    }
    return 0;
}
