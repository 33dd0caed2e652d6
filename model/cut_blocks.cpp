#include "model/cut_blocks.h"

#include <cstdint>
#include <cstdio>

namespace {

// The disk these blocks come from: sectors 1 to 5 of 1024 bytes on every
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
