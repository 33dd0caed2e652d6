// What one copy of a sector is worth: damaged, a deleted-data sector, short,
// a good copy. The reader judges each copy once, as a walk of its track meets
// it, from its header and the bytes the file holds for it (JudgeSector, in
// disk/judge_sector.h, is the one place that decides); every program words
// this verdict and none decides it again.
#ifndef D88_DISK_SECTOR_VERDICT_H
#define D88_DISK_SECTOR_VERDICT_H

// The status byte of a sector that the controller read as deleted data: the
// disk holds a deleted-data sector, and nothing is damaged.
constexpr int kStatusDeletedData = 0x10;

// The other statuses dump tools write, which the formats a disk converts to
// can say, or not.
constexpr int kStatusIdCrcError = 0xA0;
constexpr int kStatusDataCrcError = 0xB0;
constexpr int kStatusNoAddressMark = 0xE0;
constexpr int kStatusNoDataMark = 0xF0;

// What a sector's header says that a sound sector's would not, in the order
// a listing names them.
enum SectorFlag : unsigned {
    kFlagStatus = 1u << 0,         // any status but 0, 0x10 included
    kFlagDeleted = 1u << 1,        // a deleted-data mark
    kFlagSingleDensity = 1u << 2,  // single density (FM)
    kFlagOtherDensity = 1u << 3,   // neither double nor high density
    kFlagRepeated = 1u << 4,       // an earlier sector of the walk has the same ID
    kFlagCount = 1u << 5,          // a sector_count unlike the track's first
    kFlagShort = 1u << 6,          // the copy holds fewer bytes than it should
    kFlagBeyond = 1u << 7,         // past the next track's start or the image's end
};
constexpr int kSectorFlagCount = 8;

// The one state a copy is shown in: the first of these that holds.
enum class SectorState : unsigned char { kBad, kDeleted, kShort, kRepeat, kBeyond, kOk };

struct SectorVerdict {
    unsigned char flags;  // SectorFlag bits: eight, a byte
    SectorState state;
    bool damaged;      // the controller reported an error reading it
    bool deletedData;  // a deleted-data sector: the mark, or status 0x10
    // The copy holds fewer bytes than its size code stands for, or than its
    // own data_size (the end of the file cut it).
    bool isShort;
    bool good;  // whole and undamaged: a copy whose bytes can be trusted
};

#endif
