#include "model/copy_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "model/dump_pairs.h"

namespace {

// The planned sectors by where their data begins, for a search.
std::vector<PlannedSector> Sorted(const std::vector<PlannedSector>& planned) {
    std::vector<PlannedSector> sorted = planned;
    std::sort(sorted.begin(), sorted.end(), [](const PlannedSector& a, const PlannedSector& b) {
        return a.dataOffset < b.dataOffset;
    });
    return sorted;
}

// The planned sector whose data overlaps the header at offset, or null.
const PlannedSector* Overlapping(const std::vector<PlannedSector>& sorted, std::int64_t offset) {
    const std::int64_t end = offset + kSectorHeaderSize;
    auto after = std::upper_bound(
        sorted.begin(), sorted.end(), end,
        [](std::int64_t position, const PlannedSector& s) { return position <= s.dataOffset; });
    // Only the last sector that begins before the header's end can reach it:
    // sectors' data does not overlap.
    if (after == sorted.begin()) return nullptr;
    const PlannedSector& last = *(after - 1);
    return last.dataOffset + last.size > offset ? &last : nullptr;
}

// Whether a copy's header is the original's: the same place and layout, and
// the same status unless the sector is planned.
bool SameHeader(const WalkHeader& x, const WalkHeader& y,
                const std::vector<std::int64_t>& planned) {
    const HeaderLayout& a = x.layout;
    const HeaderLayout& b = y.layout;
    const bool layout = x.image == y.image && x.track == y.track && x.offset == y.offset &&
                        std::memcmp(&a.id, &b.id, sizeof a.id) == 0 && a.dataSize == b.dataSize &&
                        a.deletedMark == b.deletedMark && a.density == b.density &&
                        a.heldSize == b.heldSize && a.sectorCount == b.sectorCount;
    if (!layout) return false;
    return a.status == b.status ||
           std::binary_search(planned.begin(), planned.end(), x.offset + kSectorHeaderSize);
}

WalkHeader HeaderOf(int image, int track, const SectorInfo& sector) {
    const HeaderLayout layout{sector.id,          sector.dataSize,    sector.heldSize,
                              sector.sectorCount, sector.deletedMark, sector.density,
                              sector.status};
    return WalkHeader{image, track, sector.dataOffset - kSectorHeaderSize, layout};
}

// Each header of every listed track of every image of disk, in image and
// track order: the one walk of a whole disk.
template <typename Visit>
void ForEachHeader(D88Image& disk, Visit visit) {
    std::vector<SectorInfo> sectors(kMaxListedSectors);
    for (int image = 0; image < disk.GetImageCount(); ++image) {
        if (!disk.SelectImage(image)) continue;
        for (int track = 0; track < kMaxTracks; ++track) {
            const int count = ListDumpTrack(disk, track, sectors.data());
            for (int i = 0; i < count; ++i)
                visit(HeaderOf(image, track, sectors[static_cast<std::size_t>(i)]));
        }
    }
}

}  // namespace

void AddWalkHeaders(int image, int track, const SectorInfo* sectors, int count,
                    WalkHeaders* headers) {
    for (int i = 0; i < count; ++i)
        headers->push_back(HeaderOf(image, track, sectors[i]));
}

void WalkDisk(D88Image& disk, DiskWalks* walks) {
    walks->imageCount = disk.GetImageCount();
    walks->headers.clear();
    ForEachHeader(disk, [walks](const WalkHeader& header) { walks->headers.push_back(header); });
}

bool FindWalkChange(const WalkHeaders& headers, const std::vector<PlannedSector>& planned,
                    WalkChange* change) {
    const std::vector<PlannedSector> sorted = Sorted(planned);
    for (const WalkHeader& header : headers) {
        const PlannedSector* over = Overlapping(sorted, header.offset);
        if (over == nullptr) continue;
        *change = WalkChange{header.image, header.track, over->dataOffset};
        return true;
    }
    return false;
}

bool ChangesOnlyPlanned(const DiskWalks& original, const char* copy,
                        const std::vector<PlannedSector>& planned, ReadErrors* errors) {
    std::vector<std::int64_t> offsets(planned.size());
    std::transform(planned.begin(), planned.end(), offsets.begin(),
                   [](const PlannedSector& sector) { return sector.dataOffset; });
    std::sort(offsets.begin(), offsets.end());
    const auto reader = std::unique_ptr<D88Image>(new D88Image);
    errno = 0;
    if (!reader->Open(copy)) {
        errors->copy = errno != 0 ? errno : EIO;
        return false;
    }
    // The copy's headers, compared as they come.
    std::size_t next = 0;
    bool same = reader->GetImageCount() == original.imageCount;
    ForEachHeader(*reader, [&](const WalkHeader& header) {
        same = same && next < original.headers.size() &&
               SameHeader(original.headers[next], header, offsets);
        ++next;
    });
    errors->copy = reader->GetReadError();
    reader->Open(nullptr);
    return errors->copy == 0 && same && next == original.headers.size();
}
