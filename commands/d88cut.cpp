#include "commands/d88cut.h"

#include <cstdint>
#include <cstdio>

#include "commands/cut_file.h"
#include "platform/platform.h"
#include "words/messages.h"

namespace {

// The disk this tool is made for: sectors 1 to 5 of 1024 bytes on every
// track, two sides, track = 2 * cylinder + head.
constexpr int kSizeCode = 3;

// PROG: track 8 is cylinder 4, head 0; twelve sectors from sector 3 on.
constexpr CutBlock kProg = {"PROG", 8, 4, 0, 3, kSizeCode, 0x3000};

struct MusItem {
    std::int32_t track;
    std::int32_t sector;
    std::int32_t size;
};

// A row whose track is 0 ends the table; the row index names the file.
constexpr MusItem kMusItems[] = {
    {57, 1, 1024}, {57, 2, 1024}, {57, 3, 2048}, {57, 5, 2048}, {0, 0, 0},
};

CutBlock MusBlock(int row) {
    const MusItem& item = kMusItems[row];
    CutBlock block{"",          item.track, item.track / 2, item.track % 2,
                   item.sector, kSizeCode,  item.size};
    std::snprintf(block.name, sizeof block.name, "MUS%02d", row);
    return block;
}

}  // namespace

int GetCutBlocks(CutBlock* blocks, int max) {
    int count = 0;
    if (count < max) blocks[count++] = kProg;
    for (int i = 0; kMusItems[i].track != 0 && count < max; ++i)
        blocks[count++] = MusBlock(i);
    return count;
}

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

    CutFile(kProg.name, kProg.track, kProg.c, kProg.h, kProg.r, kProg.n, 0, kProg.length);
    for (int i = 0; kMusItems[i].track != 0; ++i) {
        const CutBlock block = MusBlock(i);
        CutFile(block.name, block.track, block.c, block.h, block.r, block.n, 0, block.length);
    }
    return 0;
}
