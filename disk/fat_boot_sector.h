// Where a FAT boot sector keeps its parameter block (the BIOS parameter
// block of DOS 2.0 and later, as Microsoft's FAT description lays it out).
// Multi-byte fields are little-endian.
#ifndef D88_DISK_FAT_BOOT_SECTOR_H
#define D88_DISK_FAT_BOOT_SECTOR_H

#include <cstdint>

#include "disk/little_endian.h"

constexpr int kBootJump = 0x00;  // 0xEB xx 0x90, or 0xE9 xx xx
constexpr unsigned char kBootShortJump = 0xEB;
constexpr unsigned char kBootNearJump = 0xE9;
constexpr int kBpbSectorSizeOffset = 0x0B;         // 16
constexpr int kBpbSectorsPerClusterOffset = 0x0D;  // 8
constexpr int kBpbReservedOffset = 0x0E;           // 16
constexpr int kBpbFatCopiesOffset = 0x10;          // 8
constexpr int kBpbRootEntriesOffset = 0x11;        // 16
constexpr int kBpbTotalSectorsOffset = 0x13;       // 16; 0: the 32-bit total
constexpr int kBpbMediaOffset = 0x15;              // 8
constexpr int kBpbSectorsPerFatOffset = 0x16;      // 16
constexpr int kBpbSectorsPerTrackOffset = 0x18;    // 16
constexpr int kBpbHeadsOffset = 0x1A;              // 16
constexpr int kBpbTotalSectors32Offset = 0x20;     // 32
constexpr int kBpbEnd = 0x24;
constexpr int kFatDirectoryEntrySize = 32;  // bytes of a root folder's entry
// The media bytes of FAT disks: 0xF0, and 0xF8 to 0xFF.
inline bool IsFatMedia(int media) {
    return media == 0xF0 || (media >= 0xF8 && media <= 0xFF);
}

// A parameter block's fields as read, the total from the 32-bit field where
// the 16-bit one says 0.
struct FatBootBlock {
    int sectorSize;
    int sectorsPerCluster;
    int reservedSectors;
    int fatCopies;
    int rootEntries;
    std::uint32_t totalSectors;
    int media;
    int sectorsPerFat;
    int sectorsPerTrack;
    int heads;
};

// The parameter block of boot, kBpbEnd bytes.
inline FatBootBlock ReadFatBootBlock(const unsigned char* boot) {
    const auto total16 = static_cast<std::uint32_t>(ReadLE16(boot + kBpbTotalSectorsOffset));
    return FatBootBlock{
        ReadLE16(boot + kBpbSectorSizeOffset),
        boot[kBpbSectorsPerClusterOffset],
        ReadLE16(boot + kBpbReservedOffset),
        boot[kBpbFatCopiesOffset],
        ReadLE16(boot + kBpbRootEntriesOffset),
        total16 != 0 ? total16
                     : static_cast<std::uint32_t>(ReadLE32(boot + kBpbTotalSectors32Offset)),
        boot[kBpbMediaOffset],
        ReadLE16(boot + kBpbSectorsPerFatOffset),
        ReadLE16(boot + kBpbSectorsPerTrackOffset),
        ReadLE16(boot + kBpbHeadsOffset),
    };
}

// Whether the block's fields fit together as a FAT disk's: sizes that are
// powers of two, a reserved sector, 1 to 4 FATs of a sector or more, a root
// folder, a FAT media byte. Its total, sectors a track and heads are each
// caller's to hold against what it has.
inline bool IsPlausibleFatBootBlock(const FatBootBlock& block) {
    const auto powerOfTwo = [](int value) { return value > 0 && (value & (value - 1)) == 0; };
    return powerOfTwo(block.sectorSize) && powerOfTwo(block.sectorsPerCluster) &&
           block.reservedSectors >= 1 && block.fatCopies >= 1 && block.fatCopies <= 4 &&
           block.rootEntries > 0 && IsFatMedia(block.media) && block.sectorsPerFat >= 1;
}

#endif
