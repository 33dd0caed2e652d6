#include "model/copy_guard.h"

#include <algorithm>
#include <cerrno>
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

struct Comparison {
    D88Image original;
    D88Image copy;
    std::vector<std::int64_t> planned;  // data offsets, sorted
    bool same;
};

bool IsPlanned(const Comparison& c, std::int64_t dataOffset) {
    const std::vector<std::int64_t>& planned = c.planned;
    return std::binary_search(planned.begin(), planned.end(), dataOffset);
}

void ComparePair(const SectorPair& pair, void* context) {
    Comparison& c = *static_cast<Comparison*>(context);
    if (pair.a == nullptr || pair.b == nullptr) {
        c.same = false;
        return;
    }
    const SectorInfo& a = *pair.a;
    const SectorInfo& b = *pair.b;
    const bool layout = a.dataSize == b.dataSize && a.dataOffset == b.dataOffset &&
                        a.deletedMark == b.deletedMark && a.density == b.density &&
                        a.heldSize == b.heldSize && a.sectorCount == b.sectorCount;
    if (!layout) {
        c.same = false;
        return;
    }
    if (!IsPlanned(c, a.dataOffset)) c.same = c.same && a.status == b.status;
}

}  // namespace

void AddWalkHeaders(int image, int track, const SectorInfo* sectors, int count,
                    WalkHeaders* headers) {
    for (int i = 0; i < count; ++i)
        headers->push_back(WalkHeader{image, track, sectors[i].dataOffset - kSectorHeaderSize});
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

bool FindWalkChange(D88Image& disk, const std::vector<PlannedSector>& planned, WalkChange* change) {
    WalkHeaders headers;
    std::vector<SectorInfo> sectors(kMaxListedSectors);
    for (int image = 0; image < disk.GetImageCount(); ++image) {
        if (!disk.SelectImage(image)) continue;
        for (int track = 0; track < kMaxTracks; ++track) {
            const int count = ListDumpTrack(disk, track, sectors.data());
            AddWalkHeaders(image, track, sectors.data(), count, &headers);
        }
    }
    return FindWalkChange(headers, planned, change);
}

bool ChangesOnlyPlanned(const char* original, const char* copy,
                        const std::vector<PlannedSector>& planned, ReadErrors* errors) {
    const auto comparison = std::make_unique<Comparison>();
    Comparison& c = *comparison;
    for (const PlannedSector& sector : planned)
        c.planned.push_back(sector.dataOffset);
    std::sort(c.planned.begin(), c.planned.end());
    errno = 0;
    if (!c.original.Open(original)) {
        errors->input = errno != 0 ? errno : EIO;
        return false;
    }
    errno = 0;
    if (!c.copy.Open(copy)) {
        errors->copy = errno != 0 ? errno : EIO;
        return false;
    }
    c.same = c.original.GetImageCount() == c.copy.GetImageCount();
    for (int k = 0; c.same && k < c.original.GetImageCount(); ++k) {
        const bool selected = c.original.SelectImage(k);
        if (selected != c.copy.SelectImage(k)) c.same = false;
        if (selected && c.same) PairSectors(c.original, c.copy, ComparePair, &c);
    }
    errors->input = c.original.GetReadError();
    errors->copy = c.copy.GetReadError();
    c.same = c.same && errors->input == 0 && errors->copy == 0;
    c.original.Open(nullptr);
    c.copy.Open(nullptr);
    return c.same;
}
