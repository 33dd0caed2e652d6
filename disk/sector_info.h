// Everything a sector header says, and what the reader makes of it, as the
// track listing gives it.
#ifndef D88_DISK_SECTOR_INFO_H
#define D88_DISK_SECTOR_INFO_H

#include "disk/d88_layout.h"
#include "disk/sector_id.h"

// Real tracks hold far fewer sectors; a damaged one may claim 65535, so
// listings stop here.
constexpr int kMaxListedSectors = 256;

struct SectorInfo {
    SectorId id;
    int sectorCount;  // as this header states it
    int density;      // kDensityDouble, kDensityHigh or kDensitySingle on sound disks
    int deletedMark;  // non-zero: written with a deleted-data mark
    int status;       // the controller's status when the disk was dumped; 0 is good
    unsigned char reserved[kSectorReservedSize];
    int dataSize;
    // What ReadSector gives for this ID with a buffer of 65535 bytes: for a
    // repeated ID the first copy's size, since the first copy is the one read.
    int readSize;
    bool repeated;  // an earlier sector of the track has the same ID
};

#endif
