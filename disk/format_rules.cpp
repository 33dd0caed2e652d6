/*
 * Gathers what a conversion would lose from the image header and the sector headers, and builds
 * sectors from bare values. The loss functions append to the caller's list and leave the model
 * unchanged.
 */
#include "disk/format_rules.h"

// Track -1 and a zeroed ID mark a loss of the whole image.
void AddImageLosses(const DiskModel& model, bool holdsName, bool holdsProtection,
                    LossList* losses) {
    if (!holdsName && !model.name.empty())
        losses->push_back(FormatLoss{LossKind::kName, -1, SectorId{}, 0});
    if (!holdsProtection && model.writeProtect != 0)
        losses->push_back(FormatLoss{LossKind::kWriteProtect, -1, SectorId{}, model.writeProtect});
}

void AddHeaderLosses(int track, const ModelTrack& sectors, const ModelSector& sector,
                     LossList* losses) {
    const int count = static_cast<int>(sectors.sectors.size());
    if (sector.info.sectorCount != count)
        AddLoss(losses, LossKind::kSectorCount, track, sector, sector.info.sectorCount);
    // One loss a sector, however many reserved bytes are set.
    for (unsigned char byte : sector.info.reserved) {
        if (byte == 0) continue;
        AddLoss(losses, LossKind::kReserved, track, sector);
        break;
    }
}

// Equal neighbours pass: 1, 2, 2 is in order, 1, 3, 2 is not. Starting at -1 lets a first number
// of 0 pass.
bool InIdOrder(const ModelTrack& track) {
    int last = -1;
    for (const ModelSector& sector : track.sectors) {
        if (sector.info.repeated) continue;  // a loss of its own
        if (sector.info.id.r < last) return false;
        last = sector.info.id.r;
    }
    return true;
}

// Each ID value keeps its low 8 bits.
ModelSector MadeSector(int c, int h, int r, int n, int sectorCount, int density) {
    ModelSector sector{};
    sector.info.id = SectorId{static_cast<unsigned char>(c), static_cast<unsigned char>(h),
                              static_cast<unsigned char>(r), static_cast<unsigned char>(n)};
    sector.info.sectorCount = sectorCount;
    sector.info.density = density;
    return sector;
}
