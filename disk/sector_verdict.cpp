/*
 * Judges one copy of a sector from its header fields and the sector count of its track.
 * JudgeSector first compares the bytes held with the full size and returns early for a sound copy.
 * For the others it gathers the flags and the damaged, deleted and short marks before it calls
 * StateOf, which picks the state from them.
 */
#include "disk/sector_verdict.h"

#include "disk/sector_info.h"

namespace {

unsigned FlagsOf(const SectorInfo& sector, int trackSectorCount, bool isShort) {
    unsigned flags = 0;
    if (sector.status != 0) flags |= kFlagStatus;
    if (sector.deletedMark != 0) flags |= kFlagDeleted;
    if (sector.density == kDensitySingle) {
        flags |= kFlagSingleDensity;
    } else if (sector.density != kDensityDouble && sector.density != kDensityHigh) {
        flags |= kFlagOtherDensity;
    }
    if (sector.repeated) flags |= kFlagRepeated;
    if (sector.sectorCount != trackSectorCount) flags |= kFlagCount;
    if (isShort) flags |= kFlagShort;
    if (sector.beyond) flags |= kFlagBeyond;
    return flags;
}

SectorState StateOf(const SectorVerdict& verdict) {
    if (verdict.damaged) return SectorState::kBad;
    if (verdict.deletedData) return SectorState::kDeleted;
    if (verdict.isShort) return SectorState::kShort;
    if ((verdict.flags & kFlagRepeated) != 0) return SectorState::kRepeat;
    if ((verdict.flags & kFlagBeyond) != 0) return SectorState::kBeyond;
    // A density or count flag alone ends here, so a kOk copy can still have flags set.
    return SectorState::kOk;
}

}  // namespace

SectorVerdict JudgeSector(const SectorInfo& sector, int trackSectorCount) {
    SectorVerdict verdict{};
    verdict.isShort = sector.heldSize < WholeSize(sector);
    // Most sectors are sound: one test finds that.
    bool sound = (sector.status | sector.deletedMark) == 0 && sector.density <= kDensityHigh &&
                 !sector.repeated && !sector.beyond && sector.sectorCount == trackSectorCount;
    if (sound && !verdict.isShort) {
        verdict.state = SectorState::kOk;
        verdict.good = true;
        return verdict;
    }
    verdict.flags = FlagsOf(sector, trackSectorCount, verdict.isShort);
    // Status 0x10 is not damage: a copy with it that holds its full size gets deletedData and good
    // both true, and the state kDeleted.
    verdict.damaged = sector.status != 0 && sector.status != kStatusDeletedData;
    verdict.deletedData = sector.deletedMark != 0 || sector.status == kStatusDeletedData;
    verdict.good = !verdict.damaged && !verdict.isShort;
    verdict.state = StateOf(verdict);
    return verdict;
}
