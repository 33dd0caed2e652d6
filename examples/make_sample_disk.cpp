// Writes examples/sample.d88: a double-sided disk of the kind d88cut is made
// for (sectors 1 to 5 of 1024 bytes, track = 2 * cylinder + head), with
// cylinders 0 to 29 formatted. Every sector holds readable lines that name the
// block it belongs to and where it lies.
//
//   make_sample_disk OUTPUT
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disk/d88_layout.h"

namespace {

constexpr int kTracks = 60;
constexpr int kSectorsPerTrack = 5;
constexpr int kSectorSize = 1024;
constexpr int kSizeCode = 3;
constexpr int kLineLength = 64;
// The tracks are all the same size, so a track's offset in the file is a plain multiple of this.
constexpr int kTrackSize = kSectorsPerTrack * (kSectorHeaderSize + kSectorSize);
constexpr int kDiskSize = kImageHeaderSize + kTracks * kTrackSize;

// A run of sectors that starts at (track, sector) and goes on into the following tracks.
struct Block {
    const char* name;
    int track;
    int sector;
    int sectors;
};

// Where d88cut finds its five blocks.
const Block kBlocks[] = {
    {"PROG", 8, 3, 12},  {"MUS00", 57, 1, 1}, {"MUS01", 57, 2, 1},
    {"MUS02", 57, 3, 2}, {"MUS03", 57, 5, 2},
};

// Track and sector of the part-th sector of a run that starts at (track, sector).
void Advance(int part, int* track, int* sector) {
    // Sectors count from 1, so the step after sector 5 is sector 1 of the next track: part 3 of
    // PROG goes from 8/3 over 8/4 and 8/5 to 9/1. Its last part, 11, lies at 10/4.
    for (int i = 0; i < part; ++i) {
        if (*sector == kSectorsPerTrack) {
            ++*track;
            *sector = 1;
        } else {
            ++*sector;
        }
    }
}

// The label of the block that (track, sector) belongs to, or "free".
void Label(int track, int sector, char* out, std::size_t size) {
    // Stays in place unless a part of some block matches below.
    std::snprintf(out, size, "free");
    for (const Block& block : kBlocks) {
        for (int part = 0; part < block.sectors; ++part) {
            int t = block.track;
            int s = block.sector;
            Advance(part, &t, &s);
            if (t == track && s == sector)
                std::snprintf(out, size, "%s part %d of %d", block.name, part + 1, block.sectors);
        }
    }
}

// Low byte first, each cast keeping 8 bits: 1024 is written as 0x00, 0x04.
void PutLE16(unsigned char* p, int value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

void PutLE32(unsigned char* p, int value) {
    PutLE16(p, value);
    PutLE16(p + 2, value >> 16);
}

// Fills the 1024 bytes at data with 16 lines of 64 bytes, each ending in a newline.
void FillSector(int track, int sector, unsigned char* data) {
    char label[32];
    Label(track, sector, label, sizeof label);
    for (int line = 0; line < kSectorSize / kLineLength; ++line) {
        char text[2 * kLineLength];
        // The longest label, "PROG part 12 of 12", has 18 characters, the width of its column.
        // With two-digit numbers the text then comes to 63 characters, which just leaves room for
        // the newline; longer names or wider numbers would be cut.
        std::snprintf(text, sizeof text, "%-18s track %2d cylinder %2d head %d sector %d line %2d",
                      label, track, track / 2, track % 2, sector, line + 1);
        unsigned char* out = data + static_cast<std::ptrdiff_t>(line) * kLineLength;
        std::fill_n(out, kLineLength, ' ');
        // Copies no terminating zero: the spaces put down before pad the line up to its newline.
        std::copy_n(text, std::min<std::size_t>(std::strlen(text), kLineLength - 1), out);
        out[kLineLength - 1] = '\n';
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTPUT\n", argc > 0 ? argv[0] : "make_sample_disk");
        return 1;
    }
    // Binary mode, so that no newline in the sector text is translated and the offsets in the
    // track table hold.
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }

    unsigned char header[kImageHeaderSize] = {};
    // Copies the 13 characters without their terminator; the header starts out as zeros.
    std::memcpy(header + kDiskNameOffset, "D88CUT SAMPLE", 13);
    header[kMediaTypeOffset] = 0x00;  // 2D
    PutLE32(header + kDiskSizeOffset, kDiskSize);
    unsigned char* entry = header + kTrackTableOffset;
    // Each entry is the offset of its track from the start of the image. The loops below must
    // write the tracks in this same order and size for the entries to be right.
    for (int t = 0; t < kTracks; ++t, entry += kTrackEntrySize)
        PutLE32(entry, kImageHeaderSize + t * kTrackSize);
    std::fwrite(header, 1, sizeof header, out);

    for (int t = 0; t < kTracks; ++t) {
        for (int r = 1; r <= kSectorsPerTrack; ++r) {
            // Header fields not set below stay zero.
            unsigned char sector[kSectorHeaderSize + kSectorSize] = {};
            // Undoes track = 2 * cylinder + head: track 57 is cylinder 28, head 1.
            sector[kSectorCylinderOffset] = static_cast<unsigned char>(t / 2);
            sector[kSectorHeadOffset] = static_cast<unsigned char>(t % 2);
            sector[kSectorRecordOffset] = static_cast<unsigned char>(r);
            sector[kSectorSizeCodeOffset] = kSizeCode;
            PutLE16(sector + kSectorCountOffset, kSectorsPerTrack);
            PutLE16(sector + kSectorDataSizeOffset, kSectorSize);
            FillSector(t, r, sector + kSectorHeaderSize);
            std::fwrite(sector, 1, sizeof sector, out);
        }
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
