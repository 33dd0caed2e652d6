// N88-DISK BASIC's file system on 2D and 2DD disks of 16 sectors of 256
// bytes: a system track (2D: cylinder 18, head 1; 2DD: cylinder 40, head 0)
// whose sectors 1 to 12 are the directory, 13 the ID sector and 14 to 16
// three copies of the FAT. A cluster is half a track on 2D, a track on 2DD;
// the FAT has a byte for each: the next cluster, 0xC0 + k for a last one of
// which k sectors are used, 0xFE reserved, 0xFF free.
#ifndef D88_FILESYSTEMS_N88_H
#define D88_FILESYSTEMS_N88_H

#include "disk/d88_image.h"
#include "filesystems/disk_files.h"

constexpr int kN88EntrySize = 16;
constexpr unsigned kN88AttrMachine = 0x01;
constexpr unsigned kN88AttrProtected = 0x10;
constexpr unsigned kN88AttrBasic = 0x80;

// Whether disk's selected image holds N88-DISK BASIC's file system.
bool LooksLikeN88(D88Image& disk);

// Reads the file system into files; false when there is none.
bool ReadN88(D88Image& disk, DiskFiles* files);

#endif
