// FAT12 as DOS lays it out on a floppy: the boot sector's parameter block
// where it agrees with the image, else the layout the media byte stands for
// on a disk of the image's shape; the FAT read from its first copy whose
// sectors are all good copies; folders, long names, deleted entries and the
// volume label. Logical sector L lies on cylinder L / (S·H), head (L / S)
// mod H, as sector ID L mod S + 1, found through the reader's walk.
#ifndef D88_FILESYSTEMS_FAT12_H
#define D88_FILESYSTEMS_FAT12_H

#include <cstdint>
#include <string>
#include <vector>

#include "disk/d88_image.h"
#include "disk/fat_boot_sector.h"
#include "filesystems/disk_files.h"

// A directory entry's 32 bytes: the reader's and the editor's one layout.
constexpr int kFatEntrySize = kFatDirectoryEntrySize;
constexpr int kEntryNameBytes = 11;  // 8 of name, 3 of extension, space-padded
constexpr int kEntryAttributes = 11;
constexpr int kEntryCase = 12;  // Windows NT's lower-case flags
constexpr int kEntryTime = 22;
constexpr int kEntryDate = 24;
constexpr int kEntryCluster = 26;
constexpr int kEntryFileSize = 28;  // 32 bits
constexpr unsigned kAttrVolume = 0x08;
constexpr unsigned kAttrDirectory = 0x10;
constexpr unsigned kAttrArchive = 0x20;
constexpr unsigned kAttrLongName = 0x0F;
constexpr unsigned char kEntryDeleted = 0xE5;  // the name's first byte
constexpr unsigned char kEntryStandsForE5 = 0x05;

constexpr int kFatFree = 0;
constexpr int kFatReservedFirst = 0xFF0;  // to 0xFF6, and 1
constexpr int kFatBad = 0xFF7;
constexpr int kFatEndFirst = 0xFF8;
constexpr int kFatEnd = 0xFFF;
constexpr int kFirstDataCluster = 2;
// FAT12 holds at most this many clusters; more, and the disk is FAT16.
constexpr int kMaxFat12Clusters = 4084;

struct FatLayout {
    int sectorSize;
    int sectorsPerCluster;
    int reservedSectors;
    int fatCopies;
    int rootEntries;
    int totalSectors;
    int media;
    int sectorsPerFat;
    int sectorsPerTrack;
    int heads;
    bool fromBootSector;  // false: the media byte's layout
};

// Where a FAT12 file system lies on the disk, and its table as read.
struct FatVolume {
    FatLayout layout{};
    int sizeCode = 0;  // of every sector
    int rootSector = 0;
    int rootSectors = 0;
    int dataSector = 0;
    int clusterCount = 0;              // clusters of the data area
    std::vector<unsigned char> table;  // the copy of the FAT read, as stored, to its last entry
    std::vector<int> fat;              // an entry for every cluster number, 0 and 1 too
    std::vector<int> owner;            // for each cluster, the entry whose chain holds it, or -1
};

// Whether disk's selected image holds a FAT12 file system this reads.
bool LooksLikeFat12(D88Image& disk);

// Reads the file system into files and volume; false when there is none.
// A failed read of the file shows in disk's GetReadError.
bool ReadFat12(D88Image& disk, DiskFiles* files, FatVolume* volume);

// Where logical sector L lies: its track and ID.
SectorAddress FatSectorAddress(const FatVolume& volume, int mediaType, int logical);

// Reads logical sector L into buf, a sector's bytes, zeros where the copy
// gives none; record says what the walk met.
void ReadFatSector(D88Image& disk, const FatVolume& volume, int logical, unsigned char* buf,
                   RunSector* record);

// The logical sectors of a folder: the root's (folder -1), or those of the
// clusters of folder entry index.
std::vector<int> FolderSectors(const FatVolume& volume, const DiskFiles& files, int folder);

// The first logical sector of cluster.
inline int ClusterSector(const FatVolume& volume, int cluster) {
    return volume.dataSector + (cluster - kFirstDataCluster) * volume.layout.sectorsPerCluster;
}

// Whether cluster is free to take: the FAT says so, and no chain the read
// followed reads it as its own.
bool IsFreeCluster(const FatVolume& volume, int cluster);

// Entry i of a 12-bit table, and the table with entry i set.
int FatEntry(const unsigned char* table, int i);
void SetFatEntry(unsigned char* table, int i, int value);

#endif
