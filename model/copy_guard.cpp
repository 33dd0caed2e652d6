#include "model/copy_guard.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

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

// The planned sector whose data overlaps the size bytes at offset, or null.
const PlannedSector* Overlapping(const std::vector<PlannedSector>& sorted, std::int64_t offset,
                                 std::int64_t size) {
    const std::int64_t end = offset + size;
    auto after = std::upper_bound(
        sorted.begin(), sorted.end(), end,
        [](std::int64_t position, const PlannedSector& s) { return position <= s.dataOffset; });
    // Only the last sector that begins before the header's end can reach it:
    // sectors' data does not overlap.
    if (after == sorted.begin()) return nullptr;
    const PlannedSector& last = *(after - 1);
    return last.dataOffset + last.size > offset ? &last : nullptr;
}

// The planned sector whose cleared status byte lies in the size bytes at
// offset (a header, not its own, or a sector's data), or null; statuses
// holds each such byte's offset and its sector in sorted, by offset.
const PlannedSector* ClearedInside(
    const std::vector<PlannedSector>& sorted,
    const std::vector<std::pair<std::int64_t, std::size_t>>& statuses, std::int64_t offset,
    std::int64_t size) {
    auto at = std::lower_bound(statuses.begin(), statuses.end(), offset,
                               [](const std::pair<std::int64_t, std::size_t>& s,
                                  std::int64_t position) { return s.first < position; });
    for (; at != statuses.end() && at->first < offset + size; ++at) {
        const PlannedSector& sector = sorted[at->second];
        if (sector.dataOffset - kSectorHeaderSize != offset) return &sector;
    }
    return nullptr;
}

// The planned sector, other than the one whose data begins at begin, whose
// data begins inside the size bytes from there, or null: a table entry that
// points into a sector's data makes two sectors of one stretch of bytes. (One
// that begins before them is found from the sector it begins in.)
const PlannedSector* BeginsInside(const std::vector<PlannedSector>& sorted, std::int64_t begin,
                                  int size) {
    auto at = std::upper_bound(
        sorted.begin(), sorted.end(), begin,
        [](std::int64_t position, const PlannedSector& s) { return position < s.dataOffset; });
    for (; at != sorted.end() && at->dataOffset < begin + size; ++at) {
        if (at->size > 0) return &*at;
    }
    return nullptr;
}

// The checks of FinishKeepingWalks, and the writer's own.
struct WalkCheck {
    const DiskWalks* walks;
    CopyCheck check;
    void* context;
    bool walksKept;
};

bool KeptAndChecked(const char* path, void* context, ReadErrors* errors) {
    auto* walk = static_cast<WalkCheck*>(context);
    walk->walksKept = KeepsTheWalks(*walk->walks, path, errors);
    return walk->walksKept && walk->check(path, walk->context, errors);
}

}  // namespace

DiskWalks::DiskWalks(const std::vector<PlannedSector>& planned) : m_planned(Sorted(planned)) {
    for (std::size_t i = 0; i < m_planned.size(); ++i) {
        const PlannedSector& sector = m_planned[i];
        if (sector.clearsStatus) {
            m_statuses.emplace_back(sector.dataOffset - kSectorHeaderSize + kSectorStatusOffset, i);
        }
    }
}

const PlannedSector* DiskWalks::Changes(std::int64_t offset, std::int64_t size) const {
    const PlannedSector* over = Overlapping(m_planned, offset, size);
    return over != nullptr ? over : ClearedInside(m_planned, m_statuses, offset, size);
}

// Data that a walked sector holds, but for a planned sector that begins
// where it does (the same sector, reached by another walk).
const PlannedSector* DiskWalks::DataChanges(const SectorInfo& sector) const {
    if (sector.dataSize == 0) return nullptr;
    const PlannedSector* over = BeginsInside(m_planned, sector.dataOffset, sector.dataSize);
    return over != nullptr
               ? over
               : ClearedInside(m_planned, m_statuses, sector.dataOffset, sector.dataSize);
}

void DiskWalks::Change(int image, int track, const PlannedSector& over) {
    if (m_changed) return;
    m_changed = true;
    m_change = WalkChange{image, track, over.dataOffset};
}

void DiskWalks::TakeImage(int image, std::int64_t offset, const unsigned char* bytes, int size) {
    const PlannedSector* over = Changes(offset, size);
    if (over != nullptr) Change(image, -1, *over);
    m_digest.Add(offset, bytes, static_cast<std::size_t>(size));
}

void DiskWalks::TakeFill(int image, std::int64_t offset, std::int64_t size) {
    const PlannedSector* over = Changes(offset, size);
    if (over != nullptr) Change(image, -1, *over);
}

void DiskWalks::TakeTrack(int image, int track, const SectorInfo* sectors, int count) {
    for (int i = 0; i < count; ++i) {
        const SectorInfo& sector = sectors[i];
        const std::int64_t offset = sector.dataOffset - kSectorHeaderSize;
        const PlannedSector* over = Changes(offset, kSectorHeaderSize);
        if (over == nullptr) over = DataChanges(sector);
        if (over != nullptr) Change(image, track, *over);
        unsigned char header[kSectorHeaderSize];
        EncodeSectorHeader(sector, header);
        const bool planned = std::binary_search(m_planned.begin(), m_planned.end(),
                                                PlannedSector{sector.dataOffset, 0},
                                                [](const PlannedSector& a, const PlannedSector& b) {
                                                    return a.dataOffset < b.dataOffset;
                                                });
        if (!planned) {
            m_digest.Add(offset, header, kSectorHeaderSize);
            continue;
        }
        // A planned sector's status is the write's to change.
        const int after = kSectorStatusOffset + 1;
        m_digest.Add(offset, header, kSectorStatusOffset);
        m_digest.Add(offset + after, header + after, kSectorHeaderSize - after);
    }
}

bool DiskWalks::Changed(WalkChange* change) const {
    if (m_changed) *change = m_change;
    return m_changed;
}

bool DiskWalks::SameWalks(const DiskWalks& other) const {
    return fileLength == other.fileLength && m_digest == other.m_digest;
}

void WalkDisk(D88Image& disk, DiskWalks* walks) {
    walks->fileLength = disk.GetFileLength();
    std::vector<SectorInfo> sectors(kMaxListedSectors);
    int image = 0;
    for (; disk.HasImage(image); ++image) {
        if (!disk.SelectImage(image)) continue;
        TakeWalkedImage(disk, image, walks);
        for (int track = 0; track < kMaxTracks; ++track) {
            const int count = ListDumpTrack(disk, track, sectors.data());
            walks->TakeTrack(image, track, sectors.data(), count);
        }
    }
    // The fill's bytes are not digested: a copy whose tail is no longer fill
    // walks an image more, unless the tail is too short to be one, and then
    // walks what the original did.
    // A tail shorter than a header ends the chain whatever it holds.
    const std::int64_t fill = disk.GetFillLength();
    if (fill >= kImageHeaderSize) walks->TakeFill(image, walks->fileLength - fill, fill);
}

void TakeWalkedImage(D88Image& disk, int image, DiskWalks* walks) {
    const std::int64_t offset = disk.GetImageOffset(image);
    const int size = kTrackTableOffset + kTrackEntrySize * disk.GetTableEntries();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    // What the index read of it, it held: a shorter read is the file cut
    // since, which the length kept tells.
    walks->TakeImage(image, offset, bytes.data(), disk.ReadFileBytes(offset, bytes.data(), size));
}

bool KeepsTheWalks(const DiskWalks& walks, const char* path, ReadErrors* errors) {
    const auto copy = std::make_unique<D88Image>();
    errno = 0;
    if (!copy->Open(path)) {
        errors->copy = errno != 0 ? errno : EIO;
        return false;
    }
    DiskWalks again(walks.Planned());
    WalkDisk(*copy, &again);
    errors->copy = copy->GetReadError();
    return errors->copy == 0 && again.SameWalks(walks);
}

CopyResult FinishKeepingWalks(StreamedCopy* copy, const DiskWalks& walks, CopyCheck check,
                              void* context) {
    WalkCheck walk{&walks, check, context, true};
    CopyResult result = copy->Finish(KeptAndChecked, &walk, nullptr);
    // A copy that holds what was written but not what was planned was made
    // from an input that changed.
    if (!walk.walksKept && result.failure == CopyFailure::kReadBack)
        result.failure = CopyFailure::kInputChanged;
    return result;
}
