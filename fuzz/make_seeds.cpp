// Writes the seed corpus: small D88 files built like the tests build theirs.
//
//   make_seeds FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "disk/d88_layout.h"
#include "formats/format_rules.h"
#include "formats/hfe_format.h"
#include "formats/imd_format.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/listing_fixtures.h"

namespace {

// Just the tracks d88cut reads, so that the cut target starts with the whole job.
Bytes CutDisk(int sectorSize) {
    // Each of the five tracks gets sectors 1 to 5, so with 1024-byte sectors the disk carries 25 *
    // 1024 = 25600 bytes of sector data.
    D88Builder disk("SEED", 0x00);
    for (int track : {8, 9, 10, 57, 58}) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 5; ++r)
            sectors.push_back(DiskSector(track, r, sectorSize));
        disk.AddTrack(track, sectors);
    }
    return disk.Build();
}

// The tracks differ in length, two sectors and then one, each of 128 bytes under size code 0. Name
// and media come from the caller, so two images joined in one file can be told apart.
Bytes SmallImage(const char* name, int media) {
    return D88Builder(name, media)
        .AddTrack(0, {{0, 0, 1, 0, Bytes(128, 0x11)}, {0, 0, 2, 0, Bytes(128, 0x22)}})
        .AddTrack(1, {{0, 1, 1, 0, Bytes(128, 0x33), 0}})
        .Build();
}

// A small disk with some damage, as the conversion target's readers take it:
// a first byte that names the format, then the file.
DiskModel SmallModel() {
    DiskModel model;
    for (int t = 0; t < 2; ++t) {
        for (int r = 1; r <= 3; ++r) {
            // The size code 1 has to agree with the 256 bytes assigned below: 128 << 1 = 256.
            ModelSector sector =
                MadeSector(0, t, r, 1, 3, t == 0 ? kDensityDouble : kDensitySingle);
            sector.data.assign(256, static_cast<unsigned char>(r * 17));
            model.tracks[t].sectors.push_back(sector);
        }
        // Index 1 is the sector with r = 2. Its status is set before JudgeModelTrack runs, since a
        // judgement made earlier could not take it into account.
        model.tracks[t].sectors[1].info.status = 0xB0;
        JudgeModelTrack(&model.tracks[t]);
    }
    return model;
}

Bytes Tagged(int format, const std::vector<unsigned char>& file) {
    Bytes tagged = {static_cast<unsigned char>(format)};
    tagged.insert(tagged.end(), file.begin(), file.end());
    return tagged;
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
    // The disk is far larger than 700 bytes, so the subtraction cannot wrap, and the loss is less
    // than one 1024-byte sector.
    cutShort.resize(cut.size() - 700);
    Bytes twoImages = Join({SmallImage("ONE", 0x00), SmallImage("TWO", 0x20)});
    // The next image is looked for disk_size bytes on, so a size of 0 leads back to this image's
    // own start.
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
    std::vector<unsigned char> imd;
    std::vector<unsigned char> hfe;
    // The date is a fixed text, so it does not vary from run to run.
    WriteImdImage(SmallModel(), "25/12/2026 00:00:00", 0xE5, &imd);
    WriteHfeImage(SmallModel(), 0xE5, &hfe);
    // The numbers 0, 1 and 2 must match the formats that the conversion target picks by the first
    // byte.
    WriteFile(dir + "/conv-d88.bin", Tagged(0, twoImages));
    WriteFile(dir + "/conv-imd.bin", Tagged(1, imd));
    WriteFile(dir + "/conv-hfe.bin", Tagged(2, hfe));
    return 0;
}
