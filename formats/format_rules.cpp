/*
 * Works out what a disk model would lose in a format, and derives the shape and media byte a
 * format without one gives back. FindSectorLosses walks a track, checks each sector against the
 * FormatCapacity and hands marks to AddMarkLosses and header bytes to AddHeaderLosses, then adds
 * the losses of the track as a whole. Losses are only appended to the caller's list, so their
 * order is the order of the checks. The verdict and repeated flag of each sector must be set
 * beforehand.
 */
#include "formats/format_rules.h"

namespace {

// A density byte that no format but D88 records: neither MFM, high density
// nor FM.
bool IsOddDensity(int density) {
    return density != kDensityDouble && density != kDensityHigh && density != kDensitySingle;
}

void AddTrackLoss(LossList* losses, LossKind kind, int t) {
    losses->push_back(FormatLoss{kind, t, SectorId{}, 0});
}

}  // namespace

void FindSectorLosses(const FormatCapacity& capacity, int t, const ModelTrack& track,
                      LossList* losses, const std::function<bool(const ModelSector&)>& skip) {
    if (track.sectors.empty()) return;
    const SectorInfo& first = track.sectors[0].info;
    bool mixedDensity = false;
    bool mixedSizes = false;
    for (const ModelSector& sector : track.sectors) {
        const SectorInfo& info = sector.info;
        // Only FM against everything else counts as mixed; double and high density in one track do
        // not.
        mixedDensity =
            mixedDensity || (info.density == kDensitySingle) != (first.density == kDensitySingle);
        mixedSizes = mixedSizes || info.id.n != first.id.n;
        // A skipped sector has already counted towards the mixed flags, and InIdOrder still sees
        // it. An empty skip is tested for first, because calling it would throw.
        if (skip && skip(sector)) continue;
        // A second copy the format cannot hold is one loss; its status, size and header bytes are
        // not judged on top.
        if (info.repeated && !capacity.holdsRepeats) {
            AddLoss(losses, LossKind::kRepeated, t, sector);
            continue;
        }
        const bool writes = capacity.writesData(info);
        if (capacity.statusBack != nullptr) {
            AddMarkLosses(t, sector, capacity.statusBack(info), writes, losses);
            // A sector held as having no data mark keeps no data.
            if (!writes && info.heldSize > 0 && capacity.statusBack(info) == info.status)
                AddLoss(losses, LossKind::kStatus, t, sector, info.status);
        } else {
            // With no statusBack, damage and deleted data are separate losses, and one sector can
            // give both.
            if (info.verdict.damaged) AddLoss(losses, LossKind::kStatus, t, sector, info.status);
            if (info.verdict.deletedData) AddLoss(losses, LossKind::kDeleted, t, sector);
        }
        if (IsOddDensity(info.density) ||
            (info.density == kDensitySingle && !capacity.holdsSingleDensity))
            AddLoss(losses, LossKind::kDensity, t, sector, info.density);
        // When 256 bytes are written for a sector holding 128, the loss is kShort with 128 and
        // 256. Sectors whose data is not written are neither short nor long.
        const int size = capacity.sizeWritten(track, sector);
        if (writes && info.heldSize < size)
            AddLoss(losses, LossKind::kShort, t, sector, info.heldSize, size);
        if (writes && info.heldSize > size)
            AddLoss(losses, LossKind::kLong, t, sector, info.heldSize, size);
        AddHeaderLosses(t, track, sector, losses);
    }
    if (!capacity.holdsOrder && !InIdOrder(track)) AddTrackLoss(losses, LossKind::kInterleave, t);
    if (mixedDensity && !capacity.holdsMixedDensity)
        AddTrackLoss(losses, LossKind::kMixedDensity, t);
    if (mixedSizes && !capacity.holdsMixedSizes) AddTrackLoss(losses, LossKind::kMixedSizes, t);
}

void AddImageLosses(const DiskModel& model, const FormatCapacity& capacity, LossList* losses) {
    if (!capacity.holdsName && !model.name.empty())
        losses->push_back(FormatLoss{LossKind::kName, -1, SectorId{}, 0});
    if (!capacity.holdsProtection && model.writeProtect != 0)
        losses->push_back(FormatLoss{LossKind::kWriteProtect, -1, SectorId{}, model.writeProtect});
    if (model.heldSize < model.diskSize) {
        // Its figures are the model's: past 2 GiB no int holds them.
        losses->push_back(FormatLoss{LossKind::kCutShort, -1, SectorId{}, 0});
    }
}

void AddHeaderLosses(int track, const ModelTrack& sectors, const ModelSector& sector,
                     LossList* losses) {
    const int count = static_cast<int>(sectors.sectors.size());
    if (sector.info.sectorCount != count)
        AddLoss(losses, LossKind::kSectorCount, track, sector, sector.info.sectorCount);
    for (unsigned char byte : sector.info.reserved) {
        if (byte == 0) continue;
        AddLoss(losses, LossKind::kReserved, track, sector);
        // One loss stands for the sector, however many of its reserved bytes are set.
        break;
    }
}

void AddMarkLosses(int track, const ModelSector& sector, int statusBack, bool writesData,
                   LossList* losses) {
    const SectorInfo& info = sector.info;
    // The mark follows the data: a deleted-data sector whose data is not written comes back with
    // mark 0, which is a loss if its header had another.
    const int markBack = writesData && info.verdict.deletedData ? kStatusDeletedData : 0;
    if (statusBack != info.status) {
        const LossKind kind = info.verdict.damaged ? LossKind::kStatus : LossKind::kStatusBack;
        AddLoss(losses, kind, track, sector, info.status, statusBack);
    }
    if (markBack != info.deletedMark)
        AddLoss(losses, LossKind::kDeletedMark, track, sector, info.deletedMark, markBack);
}

// Two sides with 42 cylinders give 2D and with 43 give 2DD; a high data rate gives 2HD whatever
// the shape.
int MediaOfShape(bool highRate, int cylinders, int sides) {
    constexpr int kMost2DCylinders = 42;
    if (highRate) return kMedia2HD;
    if (sides == 1) return cylinders > kMost2DCylinders ? kMedia1DD : kMedia1D;
    return cylinders > kMost2DCylinders ? kMedia2DD : kMedia2D;
}

int CylindersOf(const DiskModel& model) {
    // A model with no sectors at all keeps track 0 as its last, so the result is at least 1.
    // Absent tracks below the last one still count.
    int last = 0;
    for (int t = 0; t < kMaxTracks; ++t) {
        if (!model.tracks[t].sectors.empty()) last = t;
    }
    return CylinderOf(model.mediaType, last) + 1;
}

// Goes by the tracks in use, not by the media: a two-sided medium with sectors on head 0 only
// gives 1.
int SidesHeld(const DiskModel& model) {
    for (int t = 0; t < kMaxTracks; ++t) {
        if (!model.tracks[t].sectors.empty() && HeadOf(model.mediaType, t) == 1) return 2;
    }
    return 1;
}

void AddMediaLoss(const DiskModel& model, int shapeMedia, LossList* losses) {
    if (model.mediaType != shapeMedia)
        losses->push_back(FormatLoss{LossKind::kMedia, -1, SectorId{}, shapeMedia});
}

bool InIdOrder(const ModelTrack& track) {
    // Starts below any sector number, so a first sector numbered 0 passes. Equal numbers under
    // different IDs pass too: 1, 2, 2, 3 is in order, while 1, 3, 2 is not.
    int last = -1;
    for (const ModelSector& sector : track.sectors) {
        if (sector.info.repeated) continue;  // a loss of its own
        if (sector.info.id.r < last) return false;
        last = sector.info.id.r;
    }
    return true;
}

ModelSector MadeSector(int c, int h, int r, int n, int sectorCount, int density) {
    // The braces zero every field not set below, and data stays empty. The held size, repeated
    // flag and verdict are worked out by JudgeModelTrack once the data is in place.
    ModelSector sector{};
    sector.info.id = SectorId{static_cast<unsigned char>(c), static_cast<unsigned char>(h),
                              static_cast<unsigned char>(r), static_cast<unsigned char>(n)};
    sector.info.sectorCount = sectorCount;
    sector.info.density = density;
    return sector;
}
