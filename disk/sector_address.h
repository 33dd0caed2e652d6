// Where a sector is looked for: the track table's index and the ID that the
// sector must carry. Signed, so that any caller's value can be asked for; an
// ID value outside 0 to 255 matches nothing.
#ifndef D88_DISK_SECTOR_ADDRESS_H
#define D88_DISK_SECTOR_ADDRESS_H

#include "disk/sector_id.h"

struct SectorAddress {
    int track;
    int c;
    int h;
    int r;
    int n;
};

// Whether a sector with ID id is the one that at asks for: all four bytes
// equal, as stored.
inline bool MatchesAddress(const SectorId& id, const SectorAddress& at) {
    return id.c == at.c && id.h == at.h && id.r == at.r && id.n == at.n;
}

#endif
