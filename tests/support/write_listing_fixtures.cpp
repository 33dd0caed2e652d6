// Writes the listing fixtures into a folder, for tests written in other
// languages: flags.d88, trailing.d88 and past-end.d88; with --web also the
// page's: suspect.d88 (a bad sector in PROG, a deleted one in MUS01, a
// missing one in PROG), noprog.d88 (no PROG is cut), nomus02.d88 (MUS02's
// only sector is missing), count.d88 (a sector_count of 65535 in PROG's first
// track), offset.d88 (PROG's second track's entry points past the image) and
// many.d88 (64 images of 164 tracks), and files.d88 (a FAT12 720K disk whose
// BIG.BIN lies on a data CRC error).
//
//   write_listing_fixtures FOLDER [--web]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "disk/d88_image.h"

#include "tests/support/files.h"
#include "tests/support/fs_images.h"
#include "tests/support/listing_fixtures.h"

namespace {

Bytes SuspectDisk() {
    D88Builder disk = StandardDisk(60, {{10, 4}});
    std::vector<TestSector> track9;
    for (int r = 1; r <= 5; ++r)
        track9.push_back(r == 2 ? WithStatus(DiskSector(9, r), 0xB0) : DiskSector(9, r));
    disk.AddTrack(9, track9);
    std::vector<TestSector> track57;
    for (int r = 1; r <= 5; ++r)
        track57.push_back(r == 2 ? Deleted(DiskSector(57, r)) : DiskSector(57, r));
    disk.AddTrack(57, track57);
    return disk.Build();
}

// No PROG: its first sector is missing. Track 9's first sector has status
// 0x10, which is a status, not a deleted mark.
Bytes NoProgDisk() {
    D88Builder disk = StandardDisk(60, {{8, 3}});
    std::vector<TestSector> track9;
    for (int r = 1; r <= 5; ++r)
        track9.push_back(r == 1 ? WithStatus(DiskSector(9, r), 0x10) : DiskSector(9, r));
    disk.AddTrack(9, track9);
    return disk.Build();
}

// The first header of track 8 claims 65535 sectors.
Bytes HugeCountDisk() {
    return DiskOf([](int track, int r) {
               TestSector sector = DiskSector(track, r);
               if (track == 8 && r == 1) sector.sectorCount = 0xFFFF;
               return sector;
           })
        .Build();
}

}  // namespace

int main(int argc, char* argv[]) {
    bool web = argc == 3 && std::strcmp(argv[2], "--web") == 0;
    if (argc != 2 && !web) {
        std::fprintf(stderr, "Usage: write_listing_fixtures FOLDER [--web]\n");
        return 1;
    }
    const std::string dir = argv[1];
    WriteFile(dir + "/flags.d88", FlagsFile());
    WriteFile(dir + "/trailing.d88", TrailingFile());
    WriteFile(dir + "/past-end.d88", PastEndFile());
    if (web) {
        WriteFile(dir + "/suspect.d88", SuspectDisk());
        WriteFile(dir + "/noprog.d88", NoProgDisk());
        WriteFile(dir + "/nomus02.d88", StandardDisk(60, {{57, 3}}).Build());
        WriteFile(dir + "/count.d88", HugeCountDisk());
        WriteFile(dir + "/offset.d88", StandardDisk(60).SetTrackOffset(9, 0x7FFFFF00).Build());
        WriteFile(dir + "/many.d88",
                  Join(std::vector<Bytes>(kMaxImages, StandardDisk(kMaxTracks).Build())));
        FatDisk fat;
        fat.AddFile("README  TXT", ToBytes("read me\r\n"));
        Bytes big(3000);
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<unsigned char>(i * 7);
        fat.AddFile("BIG     BIN", big);
        fat.AddFile("\x8A\xBF\x8E\x9A    TXT", ToBytes("kanji"));
        WriteFile(dir + "/files.d88",
                  RawToD88(fat.Raw(), kShape720K, Damage{{{FatDisk::SectorOf(4), 0xB0}}, {}}));
    }
    return 0;
}
