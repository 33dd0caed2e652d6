// What a write of a D88 file may change, and the one check of it that d88put
// and d88merge share: the data and status bytes of the sectors it plans to
// write, and nothing that any track's walk reads.
#ifndef D88_MODEL_COPY_GUARD_H
#define D88_MODEL_COPY_GUARD_H

#include <cstdint>
#include <vector>

#include "disk/d88_image.h"
#include "files/patched_copy.h"

// A sector a write changes: where its data lies, and how many bytes of it.
struct PlannedSector {
    std::int64_t dataOffset;
    int size;
};

// A walk that a write would change: image and track, and the planned
// sector whose new data lies over one of the walk's headers.
struct WalkChange {
    int image;
    int track;
    std::int64_t dataOffset;
};

// What a header says that a copy must keep: its ID and layout, and its
// status unless its sector is planned.
struct HeaderLayout {
    SectorId id;
    int dataSize;
    int heldSize;
    int sectorCount;
    int deletedMark;
    int density;
    int status;
};

// The headers that the walks of a disk read: where each lies, with its image
// and track, in image and track order, and what it says.
struct WalkHeader {
    int image;
    int track;
    std::int64_t offset;
    HeaderLayout layout;
};
using WalkHeaders = std::vector<WalkHeader>;

// Every walk of a disk, as a write plans against it and checks its copy by.
struct DiskWalks {
    int imageCount = 0;
    WalkHeaders headers;
};

// Walks every listed track of every image of disk, in image and track order.
void WalkDisk(D88Image& disk, DiskWalks* walks);

// Adds the headers of a track's walk, as a listing gave its sectors.
void AddWalkHeaders(int image, int track, const SectorInfo* sectors, int count,
                    WalkHeaders* headers);

// Whether the data of a planned sector lies over one of the headers (a
// table entry that points into a sector's data); the first such walk, in
// image and track order, goes to change.
bool FindWalkChange(const WalkHeaders& headers, const std::vector<PlannedSector>& planned,
                    WalkChange* change);

// Whether the copy's walks are the original's, as the plan walked them:
// every walk of every image lists the same headers at the same places, and
// every sector but the planned ones keeps its status. (That every byte
// outside the planned sectors is the original's, the copy's read-back
// tells.) The original is not read again. A failed open or read of the copy
// is no difference: its errno goes to errors, and the answer is false.
bool ChangesOnlyPlanned(const DiskWalks& original, const char* copy,
                        const std::vector<PlannedSector>& planned, ReadErrors* errors);

#endif
