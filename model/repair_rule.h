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

// What suspect can take of good, a good copy of the same ID.
Repair JudgeRepair(const SectorInfo& suspect, const SectorInfo& good);

#endif
