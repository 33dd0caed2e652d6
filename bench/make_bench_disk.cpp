// Writes the D88 files the benchmarks list: 64 images of 164 tracks, each
// track either sectors 1 to 5 of 1024 bytes (the disk d88cut is made for) or
// 100 sectors of 256 bytes (the most a listing meets per track on real disks).
//
//   make_bench_disk five|hundred IMAGES OUTPUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disk/d88_image.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"

namespace {

Bytes HundredSectorDisk() {
    D88Builder disk("HUNDRED", 0x20);
    for (int t = 0; t < kMaxTracks; ++t) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 100; ++r)
            sectors.push_back({t / 2, t % 2, r, 1, Bytes(256, static_cast<unsigned char>(r))});
        disk.AddTrack(t, sectors);
    }
    return disk.Build();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4 || (std::strcmp(argv[1], "five") != 0 && std::strcmp(argv[1], "hundred") != 0)) {
        std::fprintf(stderr, "Usage: make_bench_disk five|hundred IMAGES OUTPUT\n");
        return 1;
    }
    const Bytes disk =
        std::strcmp(argv[1], "five") == 0 ? StandardDisk(kMaxTracks).Build() : HundredSectorDisk();
    const int images = std::atoi(argv[2]);
    WriteFile(argv[3], Join(std::vector<Bytes>(static_cast<std::size_t>(images), disk)));
    return 0;
}
