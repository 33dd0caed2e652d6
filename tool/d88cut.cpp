#include "tool/d88cut.h"

#include <cstdint>
#include <cstdio>

#include "tool/cut_file.h"
#include "tool/messages.h"
#include "tool/platform.h"

namespace {

// The disk this tool is made for: sectors 1 to 5 of 1024 bytes on every
// track, two sides, track = 2 * cylinder + head.
constexpr int kFirstSector = 1;
constexpr int kLastSector = 5;
constexpr int kSizeCode = 3;

struct MusItem {
    std::int32_t track;
    std::int32_t sector;
    std::int32_t size;
};

}  // namespace

int RunD88Cut(int argc, char* argv[]) {
    // A row whose track is 0 ends the table; the row index names the file.
    static const MusItem kMusItems[] = {
        {57, 1, 1024}, {57, 2, 1024}, {57, 3, 2048}, {57, 5, 2048}, {0, 0, 0},
    };

    if (argc != 2) {
        PrintUsage(argc, argv, kProgramName);
        return 1;
    }
    if (!g_disk.Open(argv[1])) {
        PrintOpenFailure();
        return 1;
    }
    g_disk.SelectImage(0);  // when it fails, nothing below is found
    g_disk.SetSectorRange(kFirstSector, kLastSector);

    // Track 8 is cylinder 4, head 0; twelve sectors from sector 3 on.
    CutFile("PROG", 8, 4, 0, 3, kSizeCode, 0, 0x3000);
    for (int i = 0; kMusItems[i].track != 0; ++i) {
        const MusItem& item = kMusItems[i];
        char name[16];
        std::snprintf(name, sizeof name, "MUS%02d", i);
        CutFile(name, item.track, item.track / 2, item.track % 2, item.sector, kSizeCode, 0,
                item.size);
    }
    return 0;
}
