/*
 * Works out the full verdict on a copy that failed the inline soundness test: header fields become
 * flag bits, status and mark decide damage and deleted data, and one state sums them up. The state
 * comes last because it reads the fields set before it.
 */
#include "disk/judge_sector.h"

namespace {

// The flags of sector, for a copy that is not sound.
unsigned VerdictFlags(const SectorInfo& sector, int trackSectorCount, bool isShort) {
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

// The first state that holds, in the order a listing shows them.
SectorState VerdictState(const SectorVerdict& verdict) {
    // Damage outranks the rest, so a damaged copy that is also short shows as kBad; its flags
    // still carry kFlagShort.
    if (verdict.damaged) return SectorState::kBad;
    if (verdict.deletedData) return SectorState::kDeleted;
    if (verdict.isShort) return SectorState::kShort;
    if ((verdict.flags & kFlagRepeated) != 0) return SectorState::kRepeat;
    if ((verdict.flags & kFlagBeyond) != 0) return SectorState::kBeyond;
    return SectorState::kOk;
}

}  // namespace

SectorVerdict JudgeOddSector(const SectorInfo& sector, int trackSectorCount, bool isShort) {
    SectorVerdict verdict{};
    verdict.isShort = isShort;
    verdict.flags = static_cast<unsigned char>(VerdictFlags(sector, trackSectorCount, isShort));
    // A status of kStatusDeletedData still sets kFlagStatus, but is not damage: a whole copy with
    // it is good, in state kDeleted.
    verdict.damaged = sector.status != 0 && sector.status != kStatusDeletedData;
    verdict.deletedData = sector.deletedMark != 0 || sector.status == kStatusDeletedData;
    verdict.good = !verdict.damaged && !isShort;
    verdict.state = VerdictState(verdict);
    return verdict;
}
