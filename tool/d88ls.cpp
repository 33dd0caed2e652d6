// d88ls FILE: lists the disk images of a D88 file and the sectors of every
// track, for seeing what a disk holds before cutting it.
//
//   image 0: name "SAMPLE" media 0x00 2D size 312688
//   image 0 track 0: 0,0,1,3=1024 0,0,2,3=1024 ...
//
// Each sector is its ID c,h,r,n and the byte count that a read by that ID
// gives (with a buffer of 65535 bytes).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "disk/d88_image.h"
#include "tool/messages.h"

namespace {

const char kProgramName[] = "d88ls";

// Real tracks hold far fewer; a damaged one may claim 65535.
constexpr int kMaxListedSectors = 256;

SectorId g_ids[kMaxListedSectors + 1];
int g_sizes[kMaxListedSectors + 1];

const char* MediaLabel(int mediaType) {
    switch (mediaType) {
        case 0x00:
            return "2D";
        case 0x10:
            return "2DD";
        case 0x20:
            return "2HD";
        case 0x30:
            return "1D";
        case 0x40:
            return "1DD";
        default:
            return nullptr;
    }
}

// Names are often Shift_JIS or damaged: anything but printable ASCII is
// escaped, so that no byte of a file reaches the terminal raw.
void PrintQuoted(const char* text) {
    std::putchar('"');
    for (const char* p = text; *p != '\0'; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            std::putchar(byte);
        } else {
            std::printf("\\x%02X", byte);
        }
    }
    std::putchar('"');
}

void ListTrack(D88Image& disk, int image, int track) {
    int count = disk.ReadTrackSectors(track, g_ids, g_sizes, kMaxListedSectors + 1);
    if (count == 0) return;
    std::printf("image %d track %d:", image, track);
    for (int i = 0; i < count && i < kMaxListedSectors; ++i) {
        const SectorId& id = g_ids[i];
        std::printf(" %d,%d,%d,%d=%d", id.c, id.h, id.r, id.n, g_sizes[i]);
    }
    if (count > kMaxListedSectors) std::printf(" ...");
    std::putchar('\n');
}

void ListImage(D88Image& disk, int image) {
    // Only when the file has been cut short since it was opened.
    if (!disk.SelectImage(image)) {
        std::printf("image %d: cannot be read\n", image);
        return;
    }
    std::printf("image %d: name ", image);
    PrintQuoted(disk.GetDiskName());
    std::printf(" media 0x%02X", disk.GetMediaType());
    if (const char* label = MediaLabel(disk.GetMediaType())) std::printf(" %s", label);
    std::printf(" size %d\n", disk.GetDiskSize());
    for (int track = 0; track < kMaxTracks; ++track)
        ListTrack(disk, image, track);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        PrintUsage(argc, argv, kProgramName);
        return 1;
    }
    static D88Image disk;
    if (!disk.Open(argv[1])) {
        std::fputs(kOpenFailureMessage, stderr);
        return 1;
    }
    for (int image = 0; image < disk.GetImageCount(); ++image)
        ListImage(disk, image);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", kProgramName,
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
