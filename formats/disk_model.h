// DiskModel: one disk image as every format converts to and from it: its
// header, and each track's sectors in the order the track holds them, each
// with every field of its D88 header and the bytes held for it.
#ifndef D88_FORMATS_DISK_MODEL_H
#define D88_FORMATS_DISK_MODEL_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/d88_image.h"
#include "disk/d88_layout.h"
#include "disk/sector_info.h"
#include "disk/track_map.h"

struct ModelSector {
    // The header's fields, and the verdict on this copy; dataSize is the
    // length of data, dataOffset and readSize are unused.
    SectorInfo info;
    std::vector<unsigned char> data;
};

struct ModelTrack {
    std::vector<ModelSector> sectors;  // none: the track is absent
};

struct DiskModel {
    std::string name;  // up to 16 bytes
    int writeProtect = 0;
    int mediaType = kMedia2D;
    // Of a D88 image that its file cuts short: the bytes of its disk_size,
    // and how many of them the file holds; both 0 for a whole image.
    std::int64_t diskSize = 0;
    std::int64_t heldSize = 0;
    std::array<ModelTrack, kMaxTracks> tracks;
};

// Sets, for every sector of track, what a walk of it would: the bytes held,
// whether an earlier sector has its ID, and the verdict. The one way a
// format that is not D88 has its sectors judged.
void JudgeModelTrack(ModelTrack* track);

// The selected image of disk, as the reader walks it, with each sector's
// bytes or, without data, its headers only; false when none is selected, or
// a read of the file failed.
bool ModelFromImage(D88Image* disk, DiskModel* model, bool withData);

// Whether two models hold the same header fields and sectors.
bool SameModel(const DiskModel& a, const DiskModel& b);

#endif
