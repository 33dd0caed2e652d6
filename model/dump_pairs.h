// Two dumps of one disk, sector by sector: for each track number that either
// image lists, the k-th sector with an ID in one's walk of the track is paired
// with the k-th sector with that ID in the other's. d88diff tells the pairs;
// d88merge repairs from them.
#ifndef D88_TOOL_DUMP_PAIRS_H
#define D88_TOOL_DUMP_PAIRS_H

#include "disk/d88_image.h"

// One pair; a side without the sector is null.
struct SectorPair {
    int track;
    const SectorInfo* a;
    const SectorInfo* b;
};

using PairVisitor = void (*)(const SectorPair& pair, void* context);

// The sectors d88ls lists of track, into sectors (kMaxListedSectors of them):
// none for an entry at or past the image's end.
int ListDumpTrack(D88Image& disk, int track, SectorInfo* sectors);

// Which copy of its ID sectors[i] is, 0 for the first; and the index of the
// k-th copy of id among sectors, or -1.
int CopyIndex(const SectorInfo* sectors, int i);
int FindCopy(const SectorInfo* sectors, int count, const SectorId& id, int k);

// Calls visit for each pair of the images a and b have selected, track by
// track, in a's walk order and then b's sectors that a lacks.
void PairSectors(D88Image& a, D88Image& b, PairVisitor visit, void* context);

#endif
