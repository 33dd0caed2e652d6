/*
 * Matches the sectors of two disk images by ID, track by track, and passes each pair to a
 * callback. A sector's ID and its copy number within the track form the key: CopyIndex finds the
 * number on one side and FindCopy looks it up on the other. Both images must be selected
 * beforehand.
 */
#include "model/dump_pairs.h"

#include <vector>

#include "model/disk_listing.h"

namespace {

bool SameId(const SectorId& x, const SectorId& y) {
    return x.c == y.c && x.h == y.h && x.r == y.r && x.n == y.n;
}

}  // namespace

int ListDumpTrack(D88Image& disk, int track, SectorInfo* sectors) {
    if (ListedTrackOffset(disk, track) == 0) return 0;
    return disk.ReadTrackSectors(track, sectors, kMaxListedSectors);
}

// The countdown runs only on a matching ID: for sectors 1, 2, 1 and k = 1, index 0 uses up k and
// index 2 is returned.
int FindCopy(const SectorInfo* sectors, int count, const SectorId& id, int k) {
    for (int i = 0; i < count; ++i) {
        if (SameId(sectors[i].id, id) && k-- == 0) return i;
    }
    return -1;
}

int CopyIndex(const SectorInfo* sectors, int i) {
    int k = 0;
    for (int j = 0; j < i; ++j)
        k += SameId(sectors[j].id, sectors[i].id) ? 1 : 0;
    return k;
}

void PairSectors(D88Image& a, D88Image& b, PairVisitor visit, void* context) {
    std::vector<SectorInfo> listA(kMaxListedSectors);
    std::vector<SectorInfo> listB(kMaxListedSectors);
    SectorInfo* sectorsA = listA.data();
    SectorInfo* sectorsB = listB.data();
    for (int track = 0; track < kMaxTracks; ++track) {
        const int countA = ListDumpTrack(a, track, sectorsA);
        const int countB = ListDumpTrack(b, track, sectorsB);
        bool matched[kMaxListedSectors] = {};
        for (int i = 0; i < countA; ++i) {
            int j = FindCopy(sectorsB, countB, sectorsA[i].id, CopyIndex(sectorsA, i));
            if (j >= 0) matched[j] = true;
            // The pointers lead into lists that the next track overwrites, so visit must not keep
            // them.
            visit(SectorPair{track, &sectorsA[i], j >= 0 ? &sectorsB[j] : nullptr}, context);
        }
        for (int j = 0; j < countB; ++j) {
            if (!matched[j]) visit(SectorPair{track, nullptr, &sectorsB[j]}, context);
        }
    }
}
