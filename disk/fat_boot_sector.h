// Where a FAT boot sector keeps its parameter block (the BIOS parameter
// block of DOS 2.0 and later, as Microsoft's FAT description lays it out).
// Multi-byte fields are little-endian.
#ifndef D88_DISK_FAT_BOOT_SECTOR_H
#define D88_DISK_FAT_BOOT_SECTOR_H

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

#endif
