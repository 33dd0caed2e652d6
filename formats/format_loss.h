// What a conversion to another format would lose: each is named, and a
// conversion that would lose anything is refused unless the user agrees.
#ifndef D88_FORMATS_FORMAT_LOSS_H
#define D88_FORMATS_FORMAT_LOSS_H

#include <vector>

#include "disk/sector_id.h"

enum class LossKind {
    // Of the image.
    kName,             // its name
    kWriteProtect,     // its write protection
    kMedia,            // value: the media byte the target gives back instead
    kGeometry,         // value, other: the sectors a track and size code it comes back with
    kCutShort,         // the file ends inside the image: what lay past it is missing
    kOutsideGeometry,  // a track beyond the target's cylinders or heads
    kInterleave,       // a track whose sectors are not in ID order
    kMixedDensity,     // sectors of more than one density in a track
    kMixedSizes,       // sectors of more than one size code in a track
    kTooManySectors,   // more sectors in a track than the target can number
    kNoRoom,           // sectors that do not fit in one turn of the track
    kLeftOut,          // of a sector: it and those after it do not fit in the turn
    // Of a sector.
    kStatus,       // value: the controller status the target cannot hold
    kStatusBack,   // value: a status held as another; other: the one that comes back
    kDeletedMark,  // value: the deleted mark; other: the one that comes back
    kDeleted,      // a deleted-data sector
    kDensity,      // value: the density byte
    kRepeated,     // a second copy of an ID
    kMissing,      // a sector the target must hold and no copy gives
    kShort,        // value: the bytes held; other: the bytes the target holds
    kLong,         // value: the bytes held; other: the bytes the target holds
    kSizeCode,     // value: the size code the target holds instead
    kNumber,       // value: the highest sector number the target holds
    kPlace,        // an ID that names another cylinder or head
    kSectorCount,  // value: the sector_count the header states
    kReserved,     // reserved header bytes that are not 0
};

struct FormatLoss {
    LossKind kind;
    int track;    // -1: of the whole image
    SectorId id;  // of the sector, for a sector's loss
    int value;
    int other = 0;  // a second value, where a kind says so
};

using LossList = std::vector<FormatLoss>;

// What the target has no field for, and no sector loses: the image's name,
// its write protection, a media byte the target gives back otherwise, and
// a geometry its bytes are read back as otherwise. Told as a note; never a
// reason to refuse.
inline bool IsNote(LossKind kind) {
    return kind == LossKind::kName || kind == LossKind::kWriteProtect || kind == LossKind::kMedia ||
           kind == LossKind::kGeometry;
}

#endif
