// Writes the seed corpus: small D88 files built like the tests build theirs.
//
//   make_seeds FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "disk/d88_layout.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/listing_fixtures.h"

namespace {

// Just the tracks d88cut reads, so that the cut target starts with the whole job.
Bytes CutDisk(int sectorSize) {
    D88Builder disk("SEED", 0x00);
    for (int track : {8, 9, 10, 57, 58}) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 5; ++r)
            sectors.push_back(DiskSector(track, r, sectorSize));
        disk.AddTrack(track, sectors);
    }
    return disk.Build();
}

Bytes SmallImage(const char* name, int media) {
    return D88Builder(name, media)
        .AddTrack(0, {{0, 0, 1, 0, Bytes(128, 0x11)}, {0, 0, 2, 0, Bytes(128, 0x22)}})
        .AddTrack(1, {{0, 1, 1, 0, Bytes(128, 0x33), 0}})
        .Build();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_seeds FOLDER\n");
        return 1;
    }
    const std::string dir = argv[1];
    Bytes cut = CutDisk(1024);
    Bytes cutShort = cut;
    cutShort.resize(cut.size() - 700);
    Bytes twoImages = Join({SmallImage("ONE", 0x00), SmallImage("TWO", 0x20)});
    Bytes loop = D88Builder("LOOP").SetDiskSize(0).Build();

    WriteFile(dir + "/cut-full.d88", cut);
    WriteFile(dir + "/cut-short.d88", cutShort);
    WriteFile(dir + "/cut-small-sectors.d88", CutDisk(512));
    WriteFile(dir + "/two-images.d88", twoImages);
    WriteFile(dir + "/disk-size-zero.d88", loop);
    WriteFile(dir + "/header-only.d88", D88Builder().Build());
    WriteFile(dir + "/flags.d88", FlagsFile());
    WriteFile(dir + "/trailing.d88", TrailingFile());
    WriteFile(dir + "/past-end.d88", PastEndFile());
    return 0;
}
