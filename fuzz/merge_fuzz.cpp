// Diffs and merges the two disks the input's halves make, in a scratch
// folder: neither may crash, and a merge either refuses, leaving OUT as it
// was, or writes a file that differs from BASE only in repaired sectors.
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "commands/d88diff.h"
#include "commands/d88merge.h"
#include "disk/d88_image.h"
#include "fuzz/fuzz_support.h"
#include "model/dump_pairs.h"

namespace {

std::string g_dir;
// An array, not a pointer, so that sizeof gives its length: 12 with the terminator, hence the 11
// bytes written and compared below.
const char kOldOut[] = "the old OUT";
// Global because CheckPair is passed no context: it reads the sector data through these two. They
// must have the image in question selected when PairSectors runs.
D88Image g_baseCheck;
D88Image g_outCheck;
// 65536 bytes each, which covers the 0xFFFF asked for in CheckPair.
unsigned char g_baseData[0x10000];
unsigned char g_outData[0x10000];

// Every pair of BASE and OUT is the same sector, or a repair of a suspect one.
void CheckPair(const SectorPair& pair, void* /*context*/) {
    // A null side means a sector without a partner, so OUT has gained or lost one.
    Check(pair.a != nullptr && pair.b != nullptr, "OUT keeps BASE's layout");
    const SectorInfo& base = *pair.a;
    const SectorInfo& out = *pair.b;
    Check(base.dataSize == out.dataSize && base.dataOffset == out.dataOffset &&
              base.deletedMark == out.deletedMark && base.density == out.density,
          "only data and status change");
    int sizeBase = g_baseCheck.ReadSectorData(base, g_baseData, 0xFFFF);
    int sizeOut = g_outCheck.ReadSectorData(out, g_outData, 0xFFFF);
    // The sizes are compared first, so memcmp runs only when both buffers hold sizeBase bytes of
    // this pair.
    bool same = sizeBase == sizeOut && base.status == out.status &&
                std::memcmp(g_baseData, g_outData, static_cast<std::size_t>(sizeBase)) == 0;
    // A changed sector passes if it was not good in BASE and is good in OUT. A good sector that
    // changed fails, and so does a suspect one that changed but is still suspect.
    Check(same || (!base.verdict.good && out.verdict.good), "only suspect sectors are repaired");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = ScratchPath("merge");
    Check(mkdir(g_dir.c_str(), 0700) == 0, "scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string base = g_dir + "/base.d88";
    const std::string other = g_dir + "/other.d88";
    const std::string out = g_dir + "/out.d88";
    // With 7 bytes, BASE gets the first 3 and OTHER the last 4; with none, both files are empty.
    WriteInput(base, data, size / 2);
    WriteInput(other, data + size / 2, size - size / 2);
    // Written anew for each input, since an earlier merge may have replaced it.
    WriteInput(out, reinterpret_cast<const uint8_t*>(kOldOut), sizeof kOldOut - 1);

    // The commands take argv as main does: writable strings and a null at the end that the count
    // leaves out.
    char diff[] = "d88diff";
    char* diffArgv[] = {diff, const_cast<char*>(base.c_str()), const_cast<char*>(other.c_str()),
                        nullptr};
    int status = RunD88Diff(3, diffArgv);
    Check(status >= 0 && status <= 2, "d88diff's exit status");

    char merge[] = "d88merge";
    char outOption[] = "-o";
    char* mergeArgv[] = {merge,
                         outOption,
                         const_cast<char*>(out.c_str()),
                         const_cast<char*>(base.c_str()),
                         const_cast<char*>(other.c_str()),
                         nullptr};
    status = RunD88Merge(5, mergeArgv);
    Check(status >= 0 && status <= 2, "d88merge's exit status");
    // Status 1 is the refusal. 0 and 2 both go on to the comparison with BASE, so OUT must be a
    // readable disk for either.
    if (status == 1) {
        std::FILE* file = std::fopen(out.c_str(), "rb");
        // Room for one byte more than the old text, so that a file that grew reads as 12 bytes
        // instead of 11 and fails.
        char kept[sizeof kOldOut] = {};
        Check(file != nullptr && std::fread(kept, 1, sizeof kept, file) == sizeof kOldOut - 1,
              "a refusal leaves OUT");
        std::fclose(file);
        Check(std::memcmp(kept, kOldOut, sizeof kOldOut - 1) == 0,
              "a refusal leaves OUT as it was");
        return 0;
    }
    Check(g_baseCheck.Open(base.c_str()) && g_outCheck.Open(out.c_str()), "OUT opens");
    Check(g_baseCheck.GetImageCount() == g_outCheck.GetImageCount(), "the same images");
    for (int k = 0; k < g_baseCheck.GetImageCount(); ++k) {
        // An image that BASE itself cannot select is passed over; one it can select must be
        // selectable in OUT too.
        if (!g_baseCheck.SelectImage(k)) continue;
        Check(g_outCheck.SelectImage(k), "OUT's image reads");
        PairSectors(g_baseCheck, g_outCheck, CheckPair, nullptr);
    }
    g_baseCheck.Open(nullptr);
    g_outCheck.Open(nullptr);
    return 0;
}
