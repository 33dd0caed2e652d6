// Everything a sector header says, where it lies, and what the reader makes
// of it, as the track listing gives it.
#ifndef D88_DISK_SECTOR_INFO_H
#define D88_DISK_SECTOR_INFO_H

#include <cstdint>

#include "disk/d88_layout.h"
#include "disk/sector_id.h"
#include "disk/sector_verdict.h"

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
    std::int64_t dataOffset;  // where the data begins in the file
    // What ReadSector gives for this ID with a buffer of 65535 bytes: for a
    // repeated ID the first copy's size, since the first copy is the one read.
    int readSize;
    int heldSize;   // what the file holds of this copy's own data_size bytes
    bool repeated;  // an earlier sector of the walk has the same ID
    // The walk has left its track without meeting another: the header lies
    // past the next track's start, or the data past the image's end.
    bool beyond;
    SectorVerdict verdict;  // what the copy is worth, judged as the walk met it
};

// The 16 bytes of the header that says what sector says, data_size its
// dataSize: each field where the reader finds it.
inline void EncodeSectorHeader(const SectorInfo& sector, unsigned char* header) {
    auto putLE16 = [](unsigned char* at, int value) {
        at[0] = static_cast<unsigned char>(value);
        at[1] = static_cast<unsigned char>(value >> 8);
    };
    header[kSectorCylinderOffset] = sector.id.c;
    header[kSectorHeadOffset] = sector.id.h;
    header[kSectorRecordOffset] = sector.id.r;
    header[kSectorSizeCodeOffset] = sector.id.n;
    putLE16(header + kSectorCountOffset, sector.sectorCount);
    header[kSectorDensityOffset] = static_cast<unsigned char>(sector.density);
    header[kSectorDeletedOffset] = static_cast<unsigned char>(sector.deletedMark);
    header[kSectorStatusOffset] = static_cast<unsigned char>(sector.status);
    for (int i = 0; i < kSectorReservedSize; ++i)
        header[kSectorReservedOffset + i] = sector.reserved[i];
    putLE16(header + kSectorDataSizeOffset, sector.dataSize);
}

// The bytes that size code n stands for, 128 << n. No 16-bit data_size can
// hold a size code above 8 (32 KiB is the largest 128 << n below 65536), so
// every such code counts as 65536 and any sector that claims it is short.
inline int SizeOfCode(int n) {
    constexpr int kLargestCode = 9;
    return kSizeCodeUnit << (n < kLargestCode ? n : kLargestCode);
}

// The bytes a whole copy of sector holds: what its size code stands for, or
// its data_size when that is more.
inline int WholeSize(const SectorInfo& sector) {
    const int code = SizeOfCode(sector.id.n);
    return sector.dataSize > code ? sector.dataSize : code;
}

// Whether the copy holds fewer bytes than it should, as its verdict says.
inline bool IsShort(const SectorInfo& sector) {
    return sector.verdict.isShort;
}

#endif
