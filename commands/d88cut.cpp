#include "commands/d88cut.h"

#include "commands/cut_file.h"
#include "model/cut_blocks.h"
#include "platform/platform.h"
#include "words/messages.h"

namespace {

constexpr int kBlockCount = 5;

}  // namespace

int RunD88Cut(int argc, char* argv[]) {
    if (argc != 2) {
        PrintUsage(argc, argv, kProgramName);
        return 1;
    }
    if (!g_disk.Open(argv[1])) {
        PrintOpenFailure();
        return 1;
    }
    g_cutReportCount = 0;
    g_disk.SelectImage(0);  // when it fails, nothing below is found
    g_disk.SetSectorRange(kCutFirstSector, kCutLastSector);

    CutBlock blocks[kBlockCount];
    const int count = GetCutBlocks(blocks, kBlockCount);
    for (int i = 0; i < count; ++i) {
        const CutBlock& b = blocks[i];
        CutFile(b.name, b.track, b.c, b.h, b.r, b.n, 0, b.length);
    }
    return 0;
}
