// The ID that a sector's header gives it, as ReadTrackIds lists it.
#ifndef D88_DISK_SECTOR_ID_H
#define D88_DISK_SECTOR_ID_H

struct SectorId {
    unsigned char c;  // cylinder
    unsigned char h;  // head
    unsigned char r;  // sector number
    unsigned char n;  // size code: 128 << n bytes
};
static_assert(sizeof(SectorId) == 4, "SectorId is the four ID bytes and nothing else");

#endif
