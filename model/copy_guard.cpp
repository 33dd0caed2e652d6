#include "model/copy_guard.h"

#include <algorithm>
#include <cstring>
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
// holds each such byte's offset and its sector, by offset.
const PlannedSector* ClearedInside(
    const std::vector<std::pair<std::int64_t, const PlannedSector*>>& statuses, std::int64_t offset,
    std::int64_t size) {
    auto at = std::lower_bound(statuses.begin(), statuses.end(), offset,
                               [](const std::pair<std::int64_t, const PlannedSector*>& s,
                                  std::int64_t position) { return s.first < position; });
    for (; at != statuses.end() && at->first < offset + size; ++at) {
        if (at->second->dataOffset - kSectorHeaderSize != offset) return at->second;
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
    WalkKeeper keeper;
    CopyCheck check;
    void* context;
};

bool KeepsTheWalks(std::int64_t position, const unsigned char* block, int size, void* context) {
    return static_cast<WalkCheck*>(context)->keeper.Keeps(position, block, size);
}

bool KeptAllAndChecked(const char* path, void* context, ReadErrors* errors) {
    const auto* walk = static_cast<WalkCheck*>(context);
    return walk->keeper.KeptAll() && walk->check(path, walk->context, errors);
}

WalkHeader HeaderOf(int image, int track, const SectorInfo& sector) {
    WalkHeader header{image, track, sector.dataOffset - kSectorHeaderSize, {}};
    EncodeSectorHeader(sector, header.bytes);
    return header;
}

}  // namespace

void AddWalkHeaders(int image, int track, const SectorInfo* sectors, int count,
                    WalkHeaders* headers) {
    for (int i = 0; i < count; ++i)
        headers->push_back(HeaderOf(image, track, sectors[i]));
}

void WalkDisk(D88Image& disk, DiskWalks* walks) {
    walks->fileLength = disk.GetFileLength();
    walks->images.clear();
    walks->headers.clear();
    std::vector<SectorInfo> sectors(kMaxListedSectors);
    for (int image = 0; disk.HasImage(image); ++image) {
        if (!disk.SelectImage(image)) continue;
        AddWalkedImage(disk, image, walks);
        for (int track = 0; track < kMaxTracks; ++track) {
            const int count = ListDumpTrack(disk, track, sectors.data());
            AddWalkHeaders(image, track, sectors.data(), count, &walks->headers);
        }
    }
}

void AddWalkedImage(D88Image& disk, int image, DiskWalks* walks) {
    WalkedImageHeader header{image, disk.GetImageOffset(image), {}};
    const int size = kTrackTableOffset + kTrackEntrySize * disk.GetTableEntries();
    header.bytes.resize(static_cast<std::size_t>(size));
    // What the index read of it, it held: a shorter read is the file cut
    // since, which the length kept tells.
    header.bytes.resize(
        static_cast<std::size_t>(disk.ReadFileBytes(header.offset, header.bytes.data(), size)));
    walks->images.push_back(std::move(header));
}

bool FindWalkChange(const DiskWalks& walks, const std::vector<PlannedSector>& planned,
                    WalkChange* change) {
    const std::vector<PlannedSector> sorted = Sorted(planned);
    std::vector<std::pair<std::int64_t, const PlannedSector*>> statuses;
    for (const PlannedSector& sector : sorted) {
        if (sector.clearsStatus) {
            statuses.emplace_back(sector.dataOffset - kSectorHeaderSize + kSectorStatusOffset,
                                  &sector);
        }
    }
    std::size_t image = 0;
    const auto changes = [&](int walkImage, int track, std::int64_t offset, std::int64_t size) {
        const PlannedSector* over = Overlapping(sorted, offset, size);
        if (over == nullptr) over = ClearedInside(statuses, offset, size);
        if (over != nullptr) *change = WalkChange{walkImage, track, over->dataOffset};
        return over != nullptr;
    };
    // Data that a walked sector holds, but for a planned sector that begins
    // where it does (the same sector, reached by another walk).
    const auto dataChanges = [&](const WalkHeader& header) {
        const int size =
            header.bytes[kSectorDataSizeOffset] | header.bytes[kSectorDataSizeOffset + 1] << 8;
        const std::int64_t data = header.offset + kSectorHeaderSize;
        if (size == 0) return false;
        const PlannedSector* over = BeginsInside(sorted, data, size);
        if (over == nullptr) over = ClearedInside(statuses, data, size);
        if (over != nullptr) *change = WalkChange{header.image, header.track, over->dataOffset};
        return over != nullptr;
    };
    const auto imageChanges = [&](int before) {
        for (; image < walks.images.size() && walks.images[image].image < before; ++image) {
            const WalkedImageHeader& header = walks.images[image];
            if (changes(header.image, -1, header.offset,
                        static_cast<std::int64_t>(header.bytes.size())))
                return true;
        }
        return false;
    };
    for (const WalkHeader& header : walks.headers) {
        if (imageChanges(header.image + 1) ||
            changes(header.image, header.track, header.offset, kSectorHeaderSize) ||
            dataChanges(header))
            return true;
    }
    return imageChanges(INT32_MAX);
}

WalkKeeper::WalkKeeper(const DiskWalks& walks, const std::vector<PlannedSector>& planned)
    : m_fileLength(walks.fileLength) {
    std::vector<std::int64_t> plannedData(planned.size());
    std::transform(planned.begin(), planned.end(), plannedData.begin(),
                   [](const PlannedSector& sector) { return sector.dataOffset; });
    std::sort(plannedData.begin(), plannedData.end());
    m_expected.reserve(walks.images.size() + walks.headers.size() + planned.size());
    // Each image's header before its walks' headers: on a disk as writers
    // lay it out, that is file order already.
    std::size_t image = 0;
    for (const WalkHeader& header : walks.headers) {
        for (; image < walks.images.size() && walks.images[image].offset <= header.offset; ++image)
            AddImage(walks.images[image]);
        const bool isPlanned = std::binary_search(plannedData.begin(), plannedData.end(),
                                                  header.offset + kSectorHeaderSize);
        if (!isPlanned) {
            m_expected.push_back(Expected{header.offset, kSectorHeaderSize, header.bytes});
            continue;
        }
        // A planned sector's status is the write's to change.
        m_expected.push_back(Expected{header.offset, kSectorStatusOffset, header.bytes});
        const int after = kSectorStatusOffset + 1;
        m_expected.push_back(
            Expected{header.offset + after, kSectorHeaderSize - after, header.bytes + after});
    }
    for (; image < walks.images.size(); ++image)
        AddImage(walks.images[image]);
    const auto byOffset = [](const Expected& a, const Expected& b) { return a.offset < b.offset; };
    if (!std::is_sorted(m_expected.begin(), m_expected.end(), byOffset))
        std::sort(m_expected.begin(), m_expected.end(), byOffset);
}

void WalkKeeper::AddImage(const WalkedImageHeader& image) {
    m_expected.push_back(
        Expected{image.offset, static_cast<int>(image.bytes.size()), image.bytes.data()});
}

bool WalkKeeper::Keeps(std::int64_t position, const unsigned char* block, int size) {
    if (position != m_written || position + size > m_fileLength) return false;
    m_written += size;
    const std::int64_t end = position + size;
    while (m_first < m_expected.size() &&
           m_expected[m_first].offset + m_expected[m_first].size <= position)
        ++m_first;
    for (std::size_t i = m_first; i < m_expected.size() && m_expected[i].offset < end; ++i) {
        const Expected& e = m_expected[i];
        const std::int64_t from = std::max(e.offset, position);
        const std::int64_t to = std::min(e.offset + e.size, end);
        if (from < to && std::memcmp(block + (from - position), e.bytes + (from - e.offset),
                                     static_cast<std::size_t>(to - from)) != 0)
            return false;
    }
    return true;
}

CopyResult FinishKeepingWalks(StreamedCopy* copy, const DiskWalks& walks,
                              const std::vector<PlannedSector>& planned, CopyCheck check,
                              void* context) {
    WalkCheck walk{WalkKeeper(walks, planned), check, context};
    return copy->Finish(KeptAllAndChecked, &walk, KeepsTheWalks);
}
