/*
 * Decides which of two copies is suspect and whether the good one may replace it, checking the
 * suspect alone before comparing the two.
 */
#include "model/repair_rule.h"

namespace {

// The first obstacle found is the one reported, so the order of the tests matters when several
// apply.
Repair JudgeRepair(const SectorInfo& suspect, const SectorInfo& good) {
    const Repair own = JudgeRepairOf(suspect);
    if (own != Repair::kRepairs) return own;
    if (good.dataSize != suspect.dataSize) return Repair::kOtherSize;
    if (good.deletedMark != suspect.deletedMark || good.density != suspect.density ||
        good.verdict.deletedData != suspect.verdict.deletedData)
        return Repair::kOtherKind;
    return Repair::kRepairs;
}

}  // namespace

Repair JudgeRepairOf(const SectorInfo& suspect) {
    if (suspect.verdict.deletedData) return Repair::kDeletedData;
    if (suspect.heldSize != suspect.dataSize) return Repair::kCutShort;
    return Repair::kRepairs;
}

PairRepair JudgePair(const SectorInfo* a, const SectorInfo* b) {
    // Two good or two bad copies leave nothing to choose between, so neither becomes the suspect.
    if (a == nullptr || b == nullptr || a->verdict.good == b->verdict.good)
        return PairRepair{nullptr, Repair::kRepairs};
    const SectorInfo& suspect = a->verdict.good ? *b : *a;
    const SectorInfo& good = a->verdict.good ? *a : *b;
    return PairRepair{&suspect, JudgeRepair(suspect, good)};
}
