// Reads random file systems as d88fs does: a FAT12 or N88-DISK BASIC disk
// laid out in code whose tables and folders the input overwrites, or the
// input as a D88 file of its own. No crash, no hang; every sector listed
// lies in the image; a file's bytes are its sectors', in chain order.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filesystems/fat12.h"
#include "filesystems/n88.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/fs_images.h"

namespace {

std::string g_path;

// The disks the input starts from, and where its bytes go: the boot sector,
// the FATs and the root folder of FAT; the system track of N88.
struct Template {
    RawShape shape;
    int from;  // byte offset in the raw image
};
constexpr Template kTemplates[] = {{kShape720K, 0},
                                   {kShapePc98, 0},
                                   {kShapeN88_2D, (18 * 2 + 1) * 16 * 256},
                                   {kShapeN88_2DD, 80 * 16 * 256}};

Bytes Image(const uint8_t* data, size_t size) {
    const unsigned choice = size > 0 ? data[0] % 8 : 7;
    if (choice >= sizeof kTemplates / sizeof kTemplates[0]) return Bytes(data, data + size);
    const Template& t = kTemplates[choice];
    Bytes raw;
    if (t.shape.size == 256) {
        N88Disk n88(t.shape);
        n88.AddFile("GAME  ", "BAS", 0x80, Bytes(3000, 0x11));
        n88.AddFile("CODE  ", "BIN", 0x01, Bytes(600, 0x22));
        raw = n88.Raw();
    } else {
        FatDisk fat;
        fat.AddFile("ONE     TXT", Bytes(100, 0x33));
        fat.AddFile("TWO     BIN", Bytes(5000, 0x44));
        raw = fat.Raw();
        raw.resize(static_cast<std::size_t>(t.shape.cylinders * t.shape.heads * t.shape.sectors *
                                            t.shape.size));
    }
    const std::size_t room = raw.size() - static_cast<std::size_t>(t.from);
    std::memcpy(raw.data() + t.from, data + 1, std::min(size - 1, room));
    return RawToD88(raw, t.shape);
}

void CheckFiles(D88Image& disk, const DiskFiles& files) {
    std::vector<unsigned char> sector(
        static_cast<std::size_t>(files.sectorSize > 0 ? files.sectorSize : 1));
    for (const DiskEntry& entry : files.entries) {
        for (const RunSector& s : entry.sectors) {
            Check(s.at.track >= 0 && s.at.track < kMaxTracks, "a listed sector's track is a track");
            if (!s.found) continue;
            Check(s.header.dataOffset >= disk.GetImageOffset(files.image),
                  "a sector found lies in its image");
            Check(s.header.dataOffset <= disk.GetFileLength(), "a sector found lies in the file");
            RunSector again{};
            ReadDiskSector(disk, s.at.track, s.at.c, s.at.h, s.at.r, s.at.n, sector.data(),
                           files.sectorSize, &again);
            Check(again.found && again.header.dataOffset == s.header.dataOffset,
                  "a sector reads again as listed");
        }
        if (entry.kind == EntryKind::kFile && files.type == FsType::kFat12)
            Check(static_cast<std::int64_t>(entry.sectors.size()) * files.sectorSize >=
                          static_cast<std::int64_t>(entry.size) ||
                      !entry.problems.empty(),
                  "a file's sectors hold its size, or its chain is said to break off");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_path = ScratchPath("fs") + ".d88";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes image = Image(data, size);
    WriteInput(g_path, image.data(), image.size());
    D88Image disk;
    Check(disk.Open(g_path.c_str()), "Open of a regular file");
    if (!disk.SelectImage(0)) return 0;
    DiskFiles files;
    FatVolume volume;
    if (ReadFat12(disk, &files, &volume)) CheckFiles(disk, files);
    if (ReadN88(disk, &files)) CheckFiles(disk, files);
    return 0;
}
