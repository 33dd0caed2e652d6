#include "model/repair_rule.h"

Repair JudgeRepairOf(const SectorInfo& suspect) {
    if (suspect.verdict.deletedData) return Repair::kDeletedData;
    if (suspect.heldSize != suspect.dataSize) return Repair::kCutShort;
    return Repair::kRepairs;
}

Repair JudgeRepair(const SectorInfo& suspect, const SectorInfo& good) {
    const Repair own = JudgeRepairOf(suspect);
    if (own != Repair::kRepairs) return own;
    if (good.dataSize != suspect.dataSize) return Repair::kOtherSize;
    if (good.deletedMark != suspect.deletedMark || good.density != suspect.density ||
        good.verdict.deletedData != suspect.verdict.deletedData)
        return Repair::kOtherKind;
    return Repair::kRepairs;
}
