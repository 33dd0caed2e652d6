#include "formats/raw_format.h"

#include <algorithm>
#include <map>

#include "disk/fat_boot_sector.h"
#include "disk/little_endian.h"
#include "formats/format_rules.h"

namespace {

// The sizes the usual disks give, each with its media. A reading that only
// a FAT boot sector names is never taken without one: a 327,680-byte image
// is a 2D disk's unless its boot sector says it is a 320K DOS disk.
struct UsualGeometry {
    RawGeometry geometry;
    bool namedOnly;
};
constexpr UsualGeometry kUsualGeometries[] = {
    {{40, 2, 16, 1, kMedia2D}, false},   // 327,680
    {{40, 2, 8, 2, kMedia2D}, true},     // 327,680: DOS's 320K
    {{80, 2, 16, 1, kMedia2DD}, false},  // 655,360
    {{80, 2, 8, 2, kMedia2DD}, false},   // 655,360: the 640K of FAT disks
    {{80, 2, 9, 2, kMedia2DD}, false},   // 737,280
    {{77, 2, 8, 3, kMedia2HD}, false},   // 1,261,568
    {{80, 2, 15, 2, kMedia2HD}, false},  // 1,228,800
    {{80, 2, 18, 2, kMedia2HD}, false},  // 1,474,560
};

int MostCommon(const std::map<int, int>& counts, int otherwise) {
    int best = otherwise;
    int most = 0;
    for (const auto& entry : counts) {
        if (entry.second > most) {
            most = entry.second;
            best = entry.first;
        }
    }
    return best;
}

// The copy of sector r that a raw image holds: the first of size code n.
const ModelSector* FindCopy(const ModelTrack& track, int r, int n) {
    const auto found =
        std::find_if(track.sectors.begin(), track.sectors.end(),
                     [=](const ModelSector& s) { return s.info.id.r == r && s.info.id.n == n; });
    return found != track.sectors.end() ? &*found : nullptr;
}

int OwnSize(const ModelTrack& /*track*/, const ModelSector& sector) {
    return SizeOfCode(sector.info.id.n);
}

bool AlwaysData(const SectorInfo& /*info*/) {
    return true;
}

// Only data: one copy of each number, in ID order, of one size, as its
// place in the file says; no status, mark or density.
constexpr FormatCapacity kRawCapacity = {
    false,  // name
    false,  // protection
    false,  // repeats
    false,  // order
    false,  // FM
    true,   // mixed density
    true,   // mixed sizes
    nullptr, AlwaysData, OwnSize,
};

// Whether the geometry has a place for the sector: its number and size.
bool HasPlace(const ModelSector& sector, const RawGeometry& geometry) {
    const SectorId& id = sector.info.id;
    return id.r >= 1 && id.r <= geometry.sectors && id.n == geometry.sizeCode;
}

// The geometry's own losses of a sector: a number or size it has no place
// for (then nothing else is asked of it), or an ID of another place.
void FindPlaceLosses(int media, int track, const ModelSector& sector, const RawGeometry& geometry,
                     LossList* losses) {
    const SectorInfo& info = sector.info;
    if (info.id.r < 1 || info.id.r > geometry.sectors) {
        AddLoss(losses, LossKind::kNumber, track, sector, geometry.sectors);
    } else if (info.id.n != geometry.sizeCode) {
        AddLoss(losses, LossKind::kSizeCode, track, sector, geometry.sizeCode);
    } else if (info.id.c != CylinderOf(media, track) || info.id.h != HeadOf(media, track)) {
        AddLoss(losses, LossKind::kPlace, track, sector);
    }
}

void FindSectorLosses(int media, int track, const ModelTrack& sectors, const RawGeometry& geometry,
                      LossList* losses) {
    for (const ModelSector& sector : sectors.sectors)
        FindPlaceLosses(media, track, sector, geometry, losses);
    FindSectorLosses(kRawCapacity, track, sectors, losses, [&geometry](const ModelSector& sector) {
        return !HasPlace(sector, geometry);
    });
}

}  // namespace

std::int64_t RawImageSize(const RawGeometry& geometry) {
    return static_cast<std::int64_t>(geometry.cylinders) * geometry.heads * geometry.sectors *
           SizeOfCode(geometry.sizeCode);
}

bool GeometryOfSize(std::int64_t size, RawGeometry* geometry) {
    for (const UsualGeometry& usual : kUsualGeometries) {
        if (RawImageSize(usual.geometry) != size) continue;
        *geometry = usual.geometry;
        return true;
    }
    return false;
}

namespace {

// 8192 bytes: the largest sector a raw image holds.
constexpr int kLargestRawSizeCode = 6;

// A FAT boot sector's word on a raw image: its sector size, sectors a
// track and heads.
struct BootWord {
    int sectorBytes;
    int sectors;
    int heads;
};

// Whether the disk a parameter block lays out leaves room for one cluster
// after its reserved sectors, FATs and root folder, as fsck.fat asks.
bool HoldsACluster(const FatBootBlock& block) {
    const std::int64_t rootBytes =
        static_cast<std::int64_t>(block.rootEntries) * kFatDirectoryEntrySize;
    const std::int64_t rootSectors = (rootBytes + block.sectorSize - 1) / block.sectorSize;
    const std::int64_t fatSectors =
        static_cast<std::int64_t>(block.fatCopies) * block.sectorsPerFat;
    const std::int64_t data = static_cast<std::int64_t>(block.totalSectors) -
                              block.reservedSectors - fatSectors - rootSectors;
    return data >= block.sectorsPerCluster;
}

// What a plausible FAT boot sector at the image's start says: a jump, a
// parameter block whose fields fit together as a FAT disk's, and a total of
// sectors that is the image's size. False for none. Its sectors a track and
// heads are not held to the image: mkfs.fat writes 16 and 2 on a 320K disk.
bool ReadBootSector(const unsigned char* bytes, std::int64_t size, BootWord* word) {
    if (size < kBpbEnd || (bytes[kBootJump] != kBootShortJump && bytes[kBootJump] != kBootNearJump))
        return false;
    const FatBootBlock block = ReadFatBootBlock(bytes);
    const int sectorBytes = block.sectorSize;
    const bool fits =
        sectorBytes >= SizeOfCode(0) && sectorBytes <= SizeOfCode(kLargestRawSizeCode) &&
        IsPlausibleFatBootBlock(block) &&
        static_cast<std::int64_t>(block.totalSectors) * sectorBytes == size && HoldsACluster(block);
    *word = BootWord{sectorBytes, block.sectorsPerTrack, block.heads};
    return fits;
}

// Whether the boot sector names reading among the readings of its size:
// the one of its sector size, or of several such the one of its shape.
bool NamedBy(const BootWord& word, const RawGeometry& reading, const RawReadings& readings) {
    if (SizeOfCode(reading.sizeCode) != word.sectorBytes) return false;
    const auto sameSize =
        std::count_if(readings.geometries, readings.geometries + readings.count,
                      [&](const RawGeometry& other) { return other.sizeCode == reading.sizeCode; });
    return sameSize == 1 || (reading.sectors == word.sectors && reading.heads == word.heads);
}

}  // namespace

namespace {

// ReadGeometry of an image of size bytes whose first startSize bytes are
// start: only its boot sector is looked at.
bool ReadGeometryOfStart(const unsigned char* start, std::int64_t startSize, std::int64_t size,
                         RawGeometry* geometry, RawReadings* readings) {
    int& count = readings->count;
    count = 0;
    int plain = 0;  // the readings that need no boot sector's word
    const RawGeometry* unnamed = nullptr;
    for (const UsualGeometry& usual : kUsualGeometries) {
        if (RawImageSize(usual.geometry) != size || count == kMostReadings) continue;
        readings->geometries[count++] = usual.geometry;
        if (usual.namedOnly) continue;
        ++plain;
        unnamed = &usual.geometry;
    }
    BootWord word{};
    if (startSize >= kBpbEnd && ReadBootSector(start, size, &word)) {
        for (int i = 0; i < count; ++i) {
            if (!NamedBy(word, readings->geometries[i], *readings)) continue;
            *geometry = readings->geometries[i];
            return true;
        }
    }
    if (plain != 1) return false;
    *geometry = *unnamed;
    return true;
}

// A raw image's bytes keep no geometry: read back, they are the one their
// size and boot sector (the first sector as written) name. A note when that
// is another one; none when they name none, which a reader is told.
void AddGeometryLoss(const DiskModel& model, const RawGeometry& geometry, LossList* losses) {
    const int first = TrackOf(model.mediaType, 0, 0);
    const ModelSector* boot =
        first >= 0 ? FindCopy(model.tracks[first], 1, geometry.sizeCode) : nullptr;
    std::vector<unsigned char> start(kBpbEnd, 0);
    if (boot != nullptr) {
        std::copy_n(boot->data.begin(), std::min<std::size_t>(boot->data.size(), kBpbEnd),
                    start.begin());
    }
    RawGeometry back{};
    RawReadings readings;
    if (!ReadGeometryOfStart(start.data(), kBpbEnd, RawImageSize(geometry), &back, &readings))
        return;
    if (back.cylinders == geometry.cylinders && back.heads == geometry.heads &&
        back.sectors == geometry.sectors && back.sizeCode == geometry.sizeCode)
        return;
    losses->push_back(FormatLoss{LossKind::kGeometry, -1, SectorId{}, back.sectors, back.sizeCode});
}

}  // namespace

bool ReadGeometry(const unsigned char* bytes, std::int64_t size, RawGeometry* geometry,
                  RawReadings* readings) {
    return ReadGeometryOfStart(bytes, size, size, geometry, readings);
}

RawGeometry GeometryOfModel(const DiskModel& model) {
    std::map<int, int> sizeCodes;
    int lastTrack = -1;
    for (int t = 0; t < kMaxTracks; ++t) {
        for (const ModelSector& sector : model.tracks[t].sectors)
            ++sizeCodes[sector.info.id.n];
        if (!model.tracks[t].sectors.empty()) lastTrack = t;
    }
    const int sizeCode = MostCommon(sizeCodes, 1);
    std::map<int, int> sectorCounts;
    for (const ModelTrack& track : model.tracks) {
        int highest = 0;
        for (const ModelSector& sector : track.sectors) {
            if (sector.info.id.n == sizeCode)
                highest = std::max(highest, static_cast<int>(sector.info.id.r));
        }
        if (highest > 0) ++sectorCounts[highest];
    }
    const int cylinders = lastTrack < 0 ? 0 : CylinderOf(model.mediaType, lastTrack) + 1;
    RawGeometry geometry{cylinders, HeadsOf(model.mediaType), MostCommon(sectorCounts, 0), sizeCode,
                         model.mediaType};
    return geometry;
}

int MediaOfGeometry(const RawGeometry& geometry) {
    constexpr int kLargestDoubleDensityTrack = 6 * 1024;
    const int trackBytes = geometry.sectors * SizeOfCode(geometry.sizeCode);
    return MediaOfShape(geometry.sizeCode >= 3 || trackBytes > kLargestDoubleDensityTrack,
                        geometry.cylinders, geometry.heads);
}

bool ReadRawImage(const unsigned char* bytes, std::int64_t size, const RawGeometry& geometry,
                  DiskModel* model) {
    const bool fits = geometry.cylinders == 0 ||
                      TrackOf(geometry.mediaType, geometry.cylinders - 1, geometry.heads - 1) >= 0;
    if (size != RawImageSize(geometry) || !fits) return false;
    *model = DiskModel();
    model->mediaType = geometry.mediaType;
    const std::size_t sectorSize = static_cast<std::size_t>(SizeOfCode(geometry.sizeCode));
    for (int c = 0; c < geometry.cylinders; ++c) {
        for (int h = 0; h < geometry.heads; ++h) {
            ModelTrack& track = model->tracks[TrackOf(geometry.mediaType, c, h)];
            for (int r = 1; r <= geometry.sectors; ++r) {
                track.sectors.push_back(
                    MadeSector(c, h, r, geometry.sizeCode, geometry.sectors, kDensityDouble));
                track.sectors.back().data.assign(bytes, bytes + sectorSize);
                bytes += sectorSize;
            }
            JudgeModelTrack(&track);
        }
    }
    return true;
}

void FindRawLosses(const DiskModel& model, const RawGeometry& geometry, LossList* losses) {
    AddImageLosses(model, kRawCapacity, losses);
    RawGeometry usual{};
    const bool known = GeometryOfSize(RawImageSize(geometry), &usual);
    AddMediaLoss(model, known ? usual.mediaType : MediaOfGeometry(geometry), losses);
    AddGeometryLoss(model, geometry, losses);
    const int media = model.mediaType;
    for (int t = 0; t < kMaxTracks; ++t) {
        const ModelTrack& track = model.tracks[t];
        const bool inside =
            CylinderOf(media, t) < geometry.cylinders && HeadOf(media, t) < geometry.heads;
        if (!inside) {
            if (!track.sectors.empty())
                losses->push_back(FormatLoss{LossKind::kOutsideGeometry, t, SectorId{}, 0});
            continue;
        }
        FindSectorLosses(media, t, track, geometry, losses);
        for (int r = 1; r <= geometry.sectors; ++r) {
            if (FindCopy(track, r, geometry.sizeCode) != nullptr) continue;
            const SectorId id{static_cast<unsigned char>(CylinderOf(media, t)),
                              static_cast<unsigned char>(HeadOf(media, t)),
                              static_cast<unsigned char>(r),
                              static_cast<unsigned char>(geometry.sizeCode)};
            losses->push_back(FormatLoss{LossKind::kMissing, t, id, 0});
        }
    }
}

void WriteRawImage(const DiskModel& model, const RawGeometry& geometry, int fill,
                   std::vector<unsigned char>* out) {
    const std::size_t size = static_cast<std::size_t>(SizeOfCode(geometry.sizeCode));
    for (int c = 0; c < geometry.cylinders; ++c) {
        for (int h = 0; h < geometry.heads; ++h) {
            const int t = TrackOf(model.mediaType, c, h);
            for (int r = 1; r <= geometry.sectors; ++r) {
                const ModelSector* sector =
                    t >= 0 ? FindCopy(model.tracks[t], r, geometry.sizeCode) : nullptr;
                const std::size_t held = sector != nullptr ? sector->data.size() : 0;
                const std::size_t kept = held < size ? held : size;
                if (kept > 0) {
                    out->insert(out->end(), sector->data.begin(),
                                sector->data.begin() + static_cast<std::ptrdiff_t>(kept));
                }
                out->insert(out->end(), size - kept, static_cast<unsigned char>(fill));
            }
        }
    }
}
