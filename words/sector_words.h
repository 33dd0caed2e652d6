// A sector's header in plain words, a line for each field, for a reader who
// does not know the D88 format: what the page shows of a sector.
#ifndef D88_TOOL_SECTOR_WORDS_H
#define D88_TOOL_SECTOR_WORDS_H

#include "disk/sector_info.h"

constexpr int kSectorWordLines = 7;
constexpr int kSectorWordSize = 112;

void DescribeSector(const SectorInfo& sector, char lines[kSectorWordLines][kSectorWordSize]);

#endif
