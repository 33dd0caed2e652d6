// JudgeSector: the rules by which a copy of a sector is judged. The test for
// a sound sector is inline, since every sector of a listing passes it.
#ifndef D88_DISK_JUDGE_SECTOR_H
#define D88_DISK_JUDGE_SECTOR_H

#include "disk/sector_info.h"
#include "disk/sector_verdict.h"

// The verdict on a copy that is not sound, in disk/judge_sector.cpp: out of
// line, so that the walk that judges every sector stays small.
SectorVerdict JudgeOddSector(const SectorInfo& sector, int trackSectorCount, bool isShort);

// The verdict on sector, a copy met on a walk whose first header states
// trackSectorCount; sector's heldSize, repeated and beyond are set.
inline SectorVerdict JudgeSector(const SectorInfo& sector, int trackSectorCount) {
    // Most sectors are sound, and one test finds that: status and deleted
    // mark 0, double or high density, held whole, as long as its size code.
    if ((sector.status | sector.deletedMark | (sector.density & ~kDensityHigh)) == 0 &&
        !(sector.repeated | sector.beyond) && sector.sectorCount == trackSectorCount &&
        sector.heldSize == sector.dataSize && sector.dataSize >= SizeOfCode(sector.id.n))
        return SectorVerdict{0, SectorState::kOk, false, false, false, true};
    return JudgeOddSector(sector, trackSectorCount, sector.heldSize < WholeSize(sector));
}

#endif
