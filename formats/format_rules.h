// What every format but D88 fails to hold, asked in one place: each
// format's capacity, in the rulebook's terms, and the one judge of what a
// model's sectors lose by it; the image header's fields; the sector header
// bytes that no other format records.
#ifndef D88_FORMATS_FORMAT_RULES_H
#define D88_FORMATS_FORMAT_RULES_H

#include <functional>

#include "formats/disk_model.h"
#include "formats/format_loss.h"

// What a format holds of a disk, in the rulebook's terms: of the image's
// header, and of each copy's verdict and header. A format file states its
// own once; FindSectorLosses, and nothing in the format file, judges by it.
struct FormatCapacity {
    bool holdsName;           // else a note
    bool holdsProtection;     // the write protection; else a note
    bool holdsRepeats;        // second copies of an ID
    bool holdsOrder;          // sectors out of ID order (an interleave)
    bool holdsSingleDensity;  // FM sectors
    bool holdsMixedDensity;   // FM and MFM sectors in one track
    bool holdsMixedSizes;     // sectors of several size codes in one track
    // Formats with data marks: the status a sector comes back with (a
    // deleted mark comes back as the data mark says). Null: the format
    // holds no status and no mark, and each of them is a loss.
    int (*statusBack)(const SectorInfo& info);
    // Whether the format writes the sector's data: false for a sector it
    // holds as having no data mark.
    bool (*writesData)(const SectorInfo& info);
    // The bytes the format writes for the sector, in its track: a copy that
    // holds fewer or more is short or long.
    int (*sizeWritten)(const ModelTrack& track, const ModelSector& sector);
};

// The losses of one track by capacity, in the track's order: of each
// sector (a second copy, its status and mark, its density, its size, its
// header bytes), then of the track (order, mixed densities and sizes).
// Sectors for which skip says true are left to the format's own rules.
void FindSectorLosses(const FormatCapacity& capacity, int t, const ModelTrack& track,
                      LossList* losses,
                      const std::function<bool(const ModelSector&)>& skip = nullptr);

// The name and the write protection, unless the format holds them, and a
// file that cut the image short.
void AddImageLosses(const DiskModel& model, const FormatCapacity& capacity, LossList* losses);

// A sector_count other than the number of sectors the track holds, and
// reserved bytes that are not 0.
void AddHeaderLosses(int track, const ModelTrack& sectors, const ModelSector& sector,
                     LossList* losses);

// A sector's loss.
inline void AddLoss(LossList* losses, LossKind kind, int track, const ModelSector& sector,
                    int value = 0, int other = 0) {
    losses->push_back(FormatLoss{kind, track, sector.info.id, value, other});
}

// The status and deleted mark of a sector that a format with data marks
// gives back: statusBack, as the format holds the sector's status, and a
// deleted mark of 0x10 for a deleted-data sector whose data it writes (0
// otherwise). Each that is not the sector's is a loss: a status that is
// damage, as one the format cannot hold; any other, and the mark, as the
// change it comes back with.
void AddMarkLosses(int track, const ModelSector& sector, int statusBack, bool writesData,
                   LossList* losses);

// The media a format that keeps no media byte gives back: 2HD for a high
// data rate, else by cylinders (above 42: 2DD, or 1DD with one side) and
// sides. The one rule for every such format.
int MediaOfShape(bool highRate, int cylinders, int sides);

// The cylinders a model's tracks reach.
int CylindersOf(const DiskModel& model);

// The sides a model's tracks use: 2 when any track of head 1 holds a
// sector, else 1.
int SidesHeld(const DiskModel& model);

// The media loss, when model's media byte is not the one shape gives back.
void AddMediaLoss(const DiskModel& model, int shapeMedia, LossList* losses);

// Whether the track's sector numbers rise from first to last, second copies
// of an ID aside.
bool InIdOrder(const ModelTrack& track);

// A sector as a format without D88's header bytes gives it: its ID, the
// sector_count of its track and its density, and every other field 0.
ModelSector MadeSector(int c, int h, int r, int n, int sectorCount, int density);

#endif
