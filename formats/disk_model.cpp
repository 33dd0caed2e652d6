/*
 * Builds a DiskModel from the selected D88 image, completes the derived fields of a track's
 * sectors, and compares models. ModelFromImage takes each sector's info as the reader's walk gives
 * it, while JudgeModelTrack works the derived fields out from the bytes each sector holds.
 * SameModel compares what two images state, sector by sector through SameSector, and passes over
 * their diskSize and heldSize.
 */
#include "formats/disk_model.h"

#include <cstring>

#include "disk/judge_sector.h"

namespace {

// The data offset, the held size, the repeated flag and the verdict are left out, so equal sectors
// read from different places in a file still match.
bool SameSector(const ModelSector& a, const ModelSector& b) {
    const SectorInfo& x = a.info;
    const SectorInfo& y = b.info;
    return std::memcmp(&x.id, &y.id, sizeof x.id) == 0 && x.sectorCount == y.sectorCount &&
           x.density == y.density && x.deletedMark == y.deletedMark && x.status == y.status &&
           std::memcmp(x.reserved, y.reserved, sizeof x.reserved) == 0 && a.data == b.data;
}

}  // namespace

void JudgeModelTrack(ModelTrack* track) {
    std::vector<ModelSector>& sectors = track->sectors;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        SectorInfo& info = sectors[i].info;
        info.dataSize = static_cast<int>(sectors[i].data.size());
        info.heldSize = info.dataSize;
        info.readSize = info.dataSize;
        info.dataOffset = 0;
        info.beyond = false;
        info.repeated = false;
        // The first copy of an ID is not marked: of IDs A, B, A only the third is repeated. The
        // flag is set before JudgeSector is handed info.
        for (std::size_t j = 0; j < i && !info.repeated; ++j)
            info.repeated = std::memcmp(&sectors[j].info.id, &info.id, sizeof info.id) == 0;
        info.verdict = JudgeSector(info, sectors[0].info.sectorCount);
    }
}

bool ModelFromImage(D88Image* disk, DiskModel* model, bool withData) {
    if (disk->GetCurrentImage() < 0) return false;
    *model = DiskModel();
    model->name = disk->GetDiskName();
    model->writeProtect = disk->GetWriteProtect();
    model->mediaType = disk->GetMediaType();
    const std::int64_t end =
        std::int64_t{disk->GetImageOffset(disk->GetCurrentImage())} + disk->GetDiskSize();
    // An image at offset 0 with a disk_size of 1000 in a file of 800 bytes ends at 1000, so
    // heldSize becomes 1000 - 200 = 800.
    if (disk->GetFileLength() >= 0 && end > disk->GetFileLength()) {
        model->diskSize = disk->GetDiskSize();
        model->heldSize = disk->GetDiskSize() - (end - disk->GetFileLength());
    }
    std::vector<SectorInfo> sectors(kMaxListedSectors);
    for (int t = 0; t < kMaxTracks; ++t) {
        if (disk->GetTrackOffset(t) == 0) continue;
        const int count = disk->ReadTrackSectors(t, sectors.data(), kMaxListedSectors);
        std::vector<ModelSector>& track = model->tracks[t].sectors;
        track.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            track[i].info = sectors[i];
            // Without data, info.heldSize still states the sector's length while data stays empty.
            if (!withData) continue;
            track[i].data.resize(static_cast<std::size_t>(sectors[i].heldSize));
            if (sectors[i].heldSize > 0)
                disk->ReadSectorData(sectors[i], track[i].data.data(), sectors[i].heldSize);
        }
    }
    // Read errors are asked for once, after the walk, so on false the model may be partly filled.
    return disk->GetReadError() == 0;
}

bool SameModel(const DiskModel& a, const DiskModel& b) {
    if (a.name != b.name || a.writeProtect != b.writeProtect || a.mediaType != b.mediaType)
        return false;
    for (int t = 0; t < kMaxTracks; ++t) {
        const std::vector<ModelSector>& x = a.tracks[t].sectors;
        const std::vector<ModelSector>& y = b.tracks[t].sectors;
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!SameSector(x[i], y[i])) return false;
        }
    }
    return true;
}
