// What a run of sectors met, sector by sector, as ReadSectors records it for
// a caller who must tell what it read: a cut, its warnings, a write-back.
#ifndef D88_DISK_SECTOR_RUN_H
#define D88_DISK_SECTOR_RUN_H

#include "disk/sector_address.h"
#include "disk/sector_info.h"

struct RunSector {
    SectorAddress at;
    bool found;
    SectorInfo header;  // when found: the first sector of the track's walk with that ID
    int copies;         // sectors of that walk with the ID
    int bytes;          // what the read delivered into the buffer
};

// The caller's record of one run. sectors holds capacity entries; a run that
// reaches more sectors records the first capacity of them.
struct SectorRun {
    RunSector* sectors;
    int capacity;
    int count;      // sectors the run reached, the one where it broke off included
    int delivered;  // bytes delivered: the chunks read in full and a short last sector's
};

#endif
