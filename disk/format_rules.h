// What every format but D88 fails to hold in the same way, asked in one
// place: the image header's fields, and the sector header bytes that no
// other format records.
#ifndef D88_DISK_FORMAT_RULES_H
#define D88_DISK_FORMAT_RULES_H

#include "disk/disk_model.h"
#include "disk/format_loss.h"

// The name and the write protection, unless the format holds them.
void AddImageLosses(const DiskModel& model, bool holdsName, bool holdsProtection, LossList* losses);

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
