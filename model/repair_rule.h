// Whether a good copy of a sector can stand in for a suspect one: the one
// rule by which d88merge repairs a sector and d88diff calls a pair
// repairable, so that what the one calls repairable the other repairs.
#ifndef D88_MODEL_REPAIR_RULE_H
#define D88_MODEL_REPAIR_RULE_H

#include "disk/sector_info.h"

enum class Repair {
    kRepairs,      // the good copy's bytes go in, and the status becomes 0
    kDeletedData,  // the suspect copy is a deleted-data sector: not repaired
    kCutShort,     // the file's end cuts the suspect copy short: a repair would grow the file
    kOtherSize,    // the good copy has another data_size: a repair would move the layout
    kOtherKind,    // the good copy has another deleted mark or density
};

// What suspect, a copy that is no good copy, can take of any good copy:
// kRepairs when nothing of its own rules a repair out.
Repair JudgeRepairOf(const SectorInfo& suspect);

// A pair of copies of one sector, one from each dump: the suspect one, when
// the other is a good copy, and what it can take of that good copy. Whether
// the two hold the same bytes does not enter: a status alone is repaired.
struct PairRepair {
    const SectorInfo* suspect;  // null: no suspect copy beside a good one
    Repair repair;
};

// The decision on a pair; a side without the sector is null.
PairRepair JudgePair(const SectorInfo* a, const SectorInfo* b);

#endif
