// Raw sector images (.2d, .2dd, .2hd, .hdm, .xdf, .img): every sector's data
// and nothing else, track after track (cylinder by cylinder, head 0 first),
// sectors 1 to S of one size in ID order. No header: the geometry is the
// file's size, or the user's word.
#ifndef D88_FORMATS_RAW_FORMAT_H
#define D88_FORMATS_RAW_FORMAT_H

#include <cstdint>
#include <vector>

#include "formats/disk_model.h"
#include "formats/format_loss.h"

struct RawGeometry {
    int cylinders;
    int heads;
    int sectors;   // numbered 1 to sectors on every track
    int sizeCode;  // every sector is 128 << sizeCode bytes
    int mediaType;
};

std::int64_t RawImageSize(const RawGeometry& geometry);

// The usual geometry of a raw image of size bytes; false when none has it.
// A size that two usual geometries share gives the first of them.
bool GeometryOfSize(std::int64_t size, RawGeometry* geometry);

// The geometry of a raw image of size bytes that starts with bytes: of the
// usual ones of its size, the one that a plausible FAT boot sector at its
// start names by its sector size, else the one that needs no boot sector
// (a 320K DOS reading does). False when there is none, or several that the
// image does not tell apart; readings has them all.
constexpr int kMostReadings = 4;
struct RawReadings {
    int count = 0;  // the usual geometries of the size
    RawGeometry geometries[kMostReadings];
};
bool ReadGeometry(const unsigned char* bytes, std::int64_t size, RawGeometry* geometry,
                  RawReadings* readings);

// The geometry that holds model best: its media's heads, its highest
// cylinder, and its most common sector size and count.
RawGeometry GeometryOfModel(const DiskModel& model);

// The media byte a geometry of its own suggests: 2HD for 1 KiB sectors or
// more than 6 KiB a track, 2DD above 42 cylinders, otherwise 2D (1D with
// one head).
int MediaOfGeometry(const RawGeometry& geometry);

// Reads a raw image of geometry's size (false otherwise) into model.
bool ReadRawImage(const unsigned char* bytes, std::int64_t size, const RawGeometry& geometry,
                  DiskModel* model);

// What a raw image of geometry would lose of model.
void FindRawLosses(const DiskModel& model, const RawGeometry& geometry, LossList* losses);

// Appends model as a raw image: the first copy of each ID's data, cut or
// filled with fill to the sector size; a missing sector is all fill.
void WriteRawImage(const DiskModel& model, const RawGeometry& geometry, int fill,
                   std::vector<unsigned char>* out);

#endif
