#include "disk/d88_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "disk/judge_sector.h"
#include "disk/track_map.h"
#include "files/file_open.h"

namespace {

// 128 << 23 is the largest chunk that a signed 32-bit count can hold.
constexpr int kMaxSizeCode = 23;

constexpr int kSectorIdSize = static_cast<int>(sizeof(SectorId));

// What tools that pad a file to a record's length fill its end with: CP/M's
// and MS-DOS's end-of-file mark.
constexpr unsigned char kFillByte = 0x1A;

bool SameId(const SectorId& a, const SectorId& b) {
    return a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n;
}

// Decodes the 16 bytes of a sector header. What a walk makes of it (readSize,
// heldSize, repeated, beyond, the verdict) is the walk's to set; the walks
// that are no listing start from a SectorInfo of zeros and leave those so.
void DecodeSectorHeader(const unsigned char* header, SectorInfo* sector) {
    sector->id = SectorId{header[kSectorCylinderOffset], header[kSectorHeadOffset],
                          header[kSectorRecordOffset], header[kSectorSizeCodeOffset]};
    sector->sectorCount = ReadLE16(header + kSectorCountOffset);
    sector->density = header[kSectorDensityOffset];
    sector->deletedMark = header[kSectorDeletedOffset];
    sector->status = header[kSectorStatusOffset];
    std::memcpy(sector->reserved, header + kSectorReservedOffset, kSectorReservedSize);
    sector->dataSize = ReadLE16(header + kSectorDataSizeOffset);
}

// Which sector numbers a walk has met so far. Sound tracks never repeat a
// number, so only a number met before needs the earlier IDs compared; that
// keeps a listing linear on every real disk, copy protection included.
class RecordSet {
  public:
    bool TestAndSet(unsigned char r) {
        std::uint64_t bit = std::uint64_t{1} << (r % 64);
        bool seen = (m_bits[r / 64] & bit) != 0;
        m_bits[r / 64] |= bit;
        return seen;
    }

  private:
    std::uint64_t m_bits[4] = {};
};

// The index of the first of sectors[0..i) with the ID of sectors[i], or -1.
int FirstCopy(const SectorInfo* sectors, int i) {
    for (int j = 0; j < i; ++j) {
        if (SameId(sectors[j].id, sectors[i].id)) return j;
    }
    return -1;
}

void RecordSector(SectorRun* run, const SectorAddress& at, const SectorInfo* found, int copies,
                  int bytes) {
    if (run->count < run->capacity) {
        RunSector& entry = run->sectors[run->count];
        entry.at = at;
        entry.found = found != nullptr;
        entry.header = found != nullptr ? *found : SectorInfo{};
        entry.copies = copies;
        entry.bytes = bytes;
    }
    ++run->count;
    run->delivered += bytes;
}

}  // namespace

D88Image::~D88Image() {
    if (m_fp != nullptr) std::fclose(m_fp);
}

bool D88Image::Open(const char* path, ImageIndexing indexing) {
    Close();
    if (path == nullptr) return true;
    m_fp = OpenFileForReading(path);
    if (m_fp == nullptr) return false;
    // The window is the only buffer: the C library reads straight into it.
    std::setvbuf(m_fp, nullptr, _IONBF, 0);
    m_fileLength = MeasureFile();
    if (!BuildIndex(indexing)) {
        const int error = m_readError;
        Close();
        errno = error;  // for the caller's message
        return false;
    }
    return true;
}

void D88Image::SetSectorRange(int first, int last) {
    m_firstSector = first;
    m_lastSector = last;
}

void D88Image::Close() {
    if (m_fp != nullptr) std::fclose(m_fp);
    m_fp = nullptr;
    m_current = -1;
    m_count = 0;
    m_nextImage = 0;
    m_chainEnded = true;
    std::memset(m_imageOffset, 0, sizeof m_imageOffset);
    m_diskSize = 0;
    m_base = 0;
    std::memset(m_trackOffset, 0, sizeof m_trackOffset);
    m_mediaType = -1;
    std::memset(m_name, 0, sizeof m_name);
    m_writeProtect = -1;
    m_tableEntries = 0;
    m_fileLength = -1;
    m_fillLength = 0;
    m_readError = 0;
    m_trackStartCount = 0;
    m_windowStart = 0;
    m_windowLength = 0;
    m_streamAt = -1;
    m_keepFrom = -1;
    m_dataReadSinceWalk = true;
}

// Follows the chain of images from offset 0, to its end or, as reached, to
// the first image. False when the stream cannot be read at all.
bool D88Image::BuildIndex(ImageIndexing indexing) {
    m_nextImage = 0;
    m_chainEnded = false;
    if (indexing == ImageIndexing::kAsReached) {
        IndexNextImage();
    } else {
        while (IndexNextImage()) {
        }
    }
    return m_count > 0 || m_readError == 0;
}

// Indexes the next image of the chain; false at its end: a trailing piece
// shorter than a header, or one of fill.
bool D88Image::IndexNextImage() {
    if (m_chainEnded || m_count >= kMaxImages) return false;
    const std::int64_t offset = m_nextImage;
    m_imageOffset[m_count] = offset;
    m_chainEnded = true;
    // Only a piece that begins with the fill byte is looked at whole.
    const unsigned char* first = BytesAt(offset, 1);
    if (offset > 0 && first != nullptr && *first == kFillByte && IsFillFrom(offset)) {
        m_fillLength = m_fileLength - offset;
        return false;
    }
    const unsigned char* header = BytesAt(offset, kImageHeaderSize);
    if (header == nullptr) return false;
    ++m_count;
    // A damaged disk_size may carry the next offset below 0. A negative one
    // that steps back is allowed: the image limit ends that walk.
    const std::int64_t next = offset + ReadLE32(header + kDiskSizeOffset);
    if (next < 0) return true;
    m_nextImage = next;
    m_chainEnded = false;
    return true;
}

bool D88Image::HasImage(int index) {
    while (index >= m_count && IndexNextImage()) {
    }
    return index >= 0 && index < m_count;
}

// Whether the file holds nothing but kFillByte from position to its end.
bool D88Image::IsFillFrom(std::int64_t position) {
    if (m_fileLength <= position) return false;
    for (std::int64_t at = position; at < m_fileLength;) {
        const std::int64_t left = m_fileLength - at;
        const int piece = left < kMaxFill ? static_cast<int>(left) : kMaxFill;
        const unsigned char* bytes = nullptr;
        const int got = Fill(at, piece, &bytes);
        if (got < piece) return false;
        for (int i = 0; i < got; ++i) {
            if (bytes[i] != kFillByte) return false;
        }
        at += got;
    }
    return true;
}

// The length of the open file, or -1 when it cannot be told: a failed seek
// of a file, which is a failed read of it.
std::int64_t D88Image::MeasureFile() {
    m_streamAt = -1;
    const std::int64_t length = StreamLength(m_fp);
    if (length < 0 && m_readError == 0) m_readError = errno != 0 ? errno : EIO;
    return length < 0 ? -1 : length;
}

bool D88Image::SelectImage(int index) {
    if (m_fp == nullptr) return false;
    // Until a whole header is loaded nothing is selected, and with
    // m_diskSize 0 every track fails its check.
    m_base = -1;
    m_current = -1;
    m_mediaType = -1;
    m_diskSize = 0;
    std::memset(m_name, 0, sizeof m_name);
    m_writeProtect = -1;
    m_tableEntries = 0;
    m_trackStartCount = 0;
    if (!HasImage(index)) return false;

    const std::int64_t offset = m_imageOffset[index];
    // The file may have been cut short since it was indexed.
    const unsigned char* header = BytesAt(offset, kImageHeaderSize);
    if (header == nullptr) return false;

    m_base = offset;
    const unsigned char* entry = header + kTrackTableOffset;
    for (int t = 0; t < kMaxTracks; ++t, entry += kTrackEntrySize)
        m_trackOffset[t] = static_cast<std::uint32_t>(ReadLE32(entry));  // unsigned, as written
    m_mediaType = header[kMediaTypeOffset];
    m_diskSize = static_cast<std::uint32_t>(ReadLE32(header + kDiskSizeOffset));
    for (int i = 0; i < kDiskNameLength && header[kDiskNameOffset + i] != 0; ++i)
        m_name[i] = static_cast<char>(header[kDiskNameOffset + i]);
    m_writeProtect = header[kWriteProtectOffset];
    IndexTracks();
    m_current = index;
    return true;
}

std::int64_t D88Image::GetImageOffset(int index) const {
    return index >= 0 && index < m_count ? m_imageOffset[index] : -1;
}

// The table ends where the first track's data begins: a writer that keeps 160
// entries starts track 0 at 0x2A0, and the four entries it does not write are
// the bytes of that track's first sector header. The starts inside the image
// are kept sorted, by insertion: tables are written in ascending order, which
// costs one comparison an entry.
void D88Image::IndexTracks() {
    std::int64_t lowest = INT64_MAX;
    for (std::int64_t entry : m_trackOffset) {
        // cppcheck-suppress useStlAlgorithm
        if (InImage(entry) && entry < lowest) lowest = entry;
    }
    const std::int64_t tableBytes = lowest - kTrackTableOffset;
    m_tableEntries = kMaxTracks;
    if (tableBytes < std::int64_t{kMaxTracks} * kTrackEntrySize)
        m_tableEntries = static_cast<int>((tableBytes + kTrackEntrySize - 1) / kTrackEntrySize);

    m_trackStartCount = 0;
    for (int t = 0; t < m_tableEntries; ++t) {
        const std::int64_t start = m_trackOffset[t];
        if (!InImage(start) || start == m_diskSize) continue;
        int i = m_trackStartCount;
        while (i > 0 && m_trackStarts[i - 1] > start)
            --i;
        for (int j = m_trackStartCount; j > i; --j) {
            m_trackStarts[j] = m_trackStarts[j - 1];
            m_trackStartTrack[j] = m_trackStartTrack[j - 1];
        }
        m_trackStarts[i] = start;
        m_trackStartTrack[i] = t;
        ++m_trackStartCount;
    }
}

std::int64_t D88Image::GetTrackOffset(int track) const {
    if (track < 0 || track >= m_tableEntries) return 0;
    const std::int64_t offset = m_trackOffset[track];
    return InImage(offset) ? offset : 0;
}

// Starts a walk at the first sector header of track in the selected image.
bool D88Image::BeginWalk(int track, Walk* walk) const {
    const std::int64_t offset = GetTrackOffset(track);
    if (m_fp == nullptr || offset == 0) return false;
    *walk = Walk{m_base + offset, 0, false};
    return true;
}

// The next header of the walk, and where its data lies. The walk ends after
// the header whose sector_count says it is the track's last, at a header cut
// short by the end of the file, and after the 65535th header, which no
// sector_count can name: a stream that never ends still ends the walk.
inline bool D88Image::NextHeader(Walk* walk, SectorInfo* sector) {
    if (walk->ended || walk->index >= kMaxSectorCount) return false;
    const unsigned char* header = BytesAt(walk->next, kSectorHeaderSize);
    if (header == nullptr) {
        walk->ended = true;
        return false;
    }
    DecodeSectorHeader(header, sector);
    sector->dataOffset = walk->next + kSectorHeaderSize;
    walk->next = sector->dataOffset + sector->dataSize;
    ++walk->index;
    if (walk->index == sector->sectorCount) walk->ended = true;
    return true;
}

// The first sector of the walk of at's track with at's ID, as ReadSector
// finds it: nothing is found from a header whose sector_count is 0 on. With
// copies, the walk goes on to its end and counts the sectors with that ID.
bool D88Image::FindSector(const SectorAddress& at, SectorInfo* found, int* copies) {
    Walk walk;
    if (!BeginWalk(at.track, &walk)) return false;
    // The next read of this track walks it from its start again: its bytes
    // stay in the window as the read moves the window on.
    m_keepFrom = walk.next;
    SectorInfo sector{};
    bool matched = false;
    while (NextHeader(&walk, &sector) && sector.sectorCount != 0) {
        if (!MatchesAddress(sector.id, at)) continue;
        if (!matched) {
            *found = sector;
            matched = true;
            if (copies == nullptr) return true;
        }
        ++*copies;
    }
    return matched;
}

int D88Image::ReadSector(int track, int c, int h, int r, int n, void* buf, int max) {
    SectorInfo sector;
    if (max <= 0 || !FindSector(SectorAddress{track, c, h, r, n}, &sector, nullptr)) return 0;
    int size = sector.dataSize < max ? sector.dataSize : max;
    return CopyAt(sector.dataOffset, static_cast<unsigned char*>(buf), size);
}

int D88Image::ReadSectors(int track, int c, int h, int r, int n, void* buf, int total,
                          SectorRun* record) {
    if (record != nullptr) {
        record->count = 0;
        record->delivered = 0;
    }
    if (n < 0 || n > kMaxSizeCode) return 0;
    auto* out = static_cast<unsigned char*>(buf);
    SectorAddress at{track, c, h, r, n};
    int count = 0;
    int chunk = kSizeCodeUnit << n;
    while (count < total) {
        if (total - count < chunk) chunk = total - count;
        SectorInfo sector;
        int copies = 0;
        bool found = FindSector(at, &sector, record != nullptr ? &copies : nullptr);
        int got = 0;
        if (found)
            got = CopyAt(sector.dataOffset, out, sector.dataSize < chunk ? sector.dataSize : chunk);
        if (record != nullptr && found) {
            sector.heldSize = Held(sector.dataOffset, sector.dataSize);
            sector.readSize = sector.heldSize;
            sector.verdict = JudgeSector(sector, sector.sectorCount);
        }
        if (record != nullptr) RecordSector(record, at, found ? &sector : nullptr, copies, got);
        if (got < chunk) return count;
        out += chunk;
        count += chunk;
        StepAddress(&at);
    }
    return count;
}

void D88Image::StepAddress(SectorAddress* at) const {
    if (at->r != m_lastSector) {
        ++at->r;
        return;
    }
    ++at->track;
    if (IsSingleSided(m_mediaType)) {
        ++at->c;  // one side: the next track is the next cylinder
    } else if (at->h == 0) {
        at->h = 1;
    } else {
        at->h = 0;
        ++at->c;
    }
    at->r = m_firstSector;
}

// Unlike ReadSector, a sector_count of 0 does not end the list.
int D88Image::ReadTrackIds(int track, SectorId* out, int len) {
    Walk walk;
    if (!BeginWalk(track, &walk)) return 0;
    const int capacity = len / kSectorIdSize;
    int listed = 0;
    SectorInfo sector{};
    while (listed < capacity && NextHeader(&walk, &sector))
        out[listed++] = sector.id;
    return listed * kSectorIdSize;
}

// The index in m_trackStarts of the first start at or after position.
int D88Image::NextTrackStart(std::int64_t position) const {
    int low = 0;
    int high = m_trackStartCount;
    while (low < high) {
        int middle = (low + high) / 2;
        if (m_base + m_trackStarts[middle] < position) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

int D88Image::ReadTrackSectors(int track, SectorInfo* out, int count, int* walksInto) {
    if (walksInto != nullptr) *walksInto = -1;
    Walk walk;
    if (!BeginWalk(track, &walk)) return 0;
    m_keepFrom = m_dataReadSinceWalk ? walk.next : -1;
    m_dataReadSinceWalk = false;
    const std::int64_t imageEnd = m_base + m_diskSize;
    int next = NextTrackStart(walk.next + 1);  // the first track that starts after this one
    auto startOf = [this](int i) {
        return i < m_trackStartCount ? m_base + m_trackStarts[i] : INT64_MAX;
    };
    std::int64_t nextStart = startOf(next);
    const std::int64_t limit = next < m_trackStartCount ? nextStart : imageEnd;
    RecordSet records;
    int listed = 0;
    while (listed < count && !walk.ended) {
        const std::int64_t position = walk.next;
        if (position >= nextStart) {
            while (nextStart < position)
                nextStart = startOf(++next);
            if (nextStart == position) {
                // At the file's end the walk goes nowhere, whatever entry
                // points there.
                bool goesOn = Held(position, kSectorHeaderSize) == kSectorHeaderSize;
                if (walksInto != nullptr && goesOn) *walksInto = m_trackStartTrack[next];
                break;
            }
        }
        SectorInfo& sector = out[listed];
        if (!NextHeader(&walk, &sector)) break;
        sector.beyond = position >= limit || sector.dataOffset + sector.dataSize > imageEnd;
        int first = records.TestAndSet(sector.id.r) ? FirstCopy(out, listed) : -1;
        sector.repeated = first >= 0;
        sector.heldSize = Held(sector.dataOffset, sector.dataSize);
        if (sector.repeated) {
            sector.readSize = out[first].readSize;
        } else {
            sector.readSize = sector.sectorCount != 0 ? sector.heldSize : 0;
        }
        sector.verdict = JudgeSector(sector, out[0].sectorCount);
        ++listed;
        if (sector.sectorCount == 0) break;  // a read finds nothing from here on
    }
    return listed;
}

int D88Image::ReadSectorData(const SectorInfo& sector, void* buf, int max) {
    if (m_fp == nullptr || max <= 0 || sector.dataOffset < 0) return 0;
    m_dataReadSinceWalk = true;
    int size = sector.dataSize < max ? sector.dataSize : max;
    return CopyAt(sector.dataOffset, static_cast<unsigned char*>(buf), size);
}

int D88Image::ReadFileBytes(std::int64_t position, void* buf, int size) {
    if (m_fp == nullptr || position < 0 || size <= 0) return 0;
    return CopyAt(position, static_cast<unsigned char*>(buf), size);
}

// How many of the size bytes from position the file holds. Most of the time
// it holds the last of them, and so all.
int D88Image::HeldPastWindow(std::int64_t position, int size) {
    const unsigned char* bytes = nullptr;
    if (size <= 0) return 0;
    if (Fill(position + size - 1, 1, &bytes) == 1) return size;
    int held = 0;
    while (held < size) {
        int piece = size - held < kMaxFill ? size - held : kMaxFill;
        int got = Fill(position + held, piece, &bytes);
        held += got;
        if (got < piece) break;
    }
    return held;
}

// The size bytes at position, or null when the file ends first.
const unsigned char* D88Image::BytesPastWindow(std::int64_t position, int size) {
    const unsigned char* bytes = nullptr;
    return Fill(position, size, &bytes) == size ? bytes : nullptr;
}

// Copies up to size bytes from position into out; returns the bytes copied,
// fewer when the file ends first.
int D88Image::CopyAt(std::int64_t position, unsigned char* out, int size) {
    int copied = 0;
    while (copied < size) {
        int piece = size - copied < kMaxFill ? size - copied : kMaxFill;
        const unsigned char* bytes = nullptr;
        int got = Fill(position + copied, piece, &bytes);
        if (got > 0) std::memcpy(out + copied, bytes, static_cast<std::size_t>(got));
        copied += got;
        if (got < piece) break;
    }
    return copied;
}

// Makes the window hold the size bytes at position, as far as the file holds
// them, and points bytes at them; returns how many it holds. The one place
// that reads the file, and so the one that knows where the stream stands.
int D88Image::Fill(std::int64_t position, int size, const unsigned char** bytes) {
    *bytes = nullptr;
    if (m_fp == nullptr || position < 0 || size <= 0 || size > kMaxFill) return 0;
    std::int64_t end = m_windowStart + m_windowLength;
    if (position < m_windowStart || position + size > end) {
        if (!Refill(position)) return 0;
        end = m_windowStart + m_windowLength;
    }
    if (position < m_windowStart || position >= end) return 0;
    *bytes = m_window + (position - m_windowStart);
    return end - position < size ? static_cast<int>(end - position) : size;
}

// Moves the window so that it starts at or just before position.
bool D88Image::Refill(std::int64_t position) {
    const std::int64_t end = m_windowStart + m_windowLength;
    int kept = 0;
    std::int64_t from = position;
    int wanted = kSeekFillSize;
    if (m_streamAt == end && position >= m_windowStart && position - end < kWindowSize / 2) {
        // Just ahead of the stream, or straddling the window's end: reading
        // on costs less than a seek, which the C library makes a system
        // call. The bytes from position that the window holds are kept, and
        // those of the track being listed, as far as the fill still reaches
        // past position.
        from = std::min(position, end);
        if (m_keepFrom >= m_windowStart && m_keepFrom < from)
            from = std::max({m_keepFrom, end - kWindowSize / 2, position + kMaxFill - kWindowSize});
        from = std::min(from, std::min(position, end));
        kept = static_cast<int>(end - from);
        std::memmove(m_window, m_window + (from - m_windowStart), static_cast<std::size_t>(kept));
        wanted = kWindowSize - kept;
    } else {
        m_streamAt = -1;
        m_windowLength = 0;
        if (!SeekStream(m_fp, position)) {
            // What a failed seek did not give is no end of the file.
            if (m_readError == 0) m_readError = errno != 0 ? errno : EIO;
            return false;
        }
        m_streamAt = position;
    }
    const int got = ReadFully(m_window + kept, wanted);
    if (m_tap.read != nullptr && got > 0)
        m_tap.read(m_tap.context, m_streamAt, m_window + kept, got);
    m_windowStart = from;
    m_windowLength = kept + got;
    m_streamAt += got;
    // At the end of the file, or after an error, the next read seeks, which
    // also clears the stream's end-of-file state.
    if (got < wanted) m_streamAt = -1;
    return true;
}

// Reads wanted bytes on from where the stream stands, as far as the file
// holds them; a failure is kept in m_readError.
int D88Image::ReadFully(unsigned char* out, int wanted) {
    int error = 0;
    const std::size_t got = ReadFromStream(m_fp, out, static_cast<std::size_t>(wanted), &error);
    if (error != 0 && m_readError == 0) m_readError = error;
    return static_cast<int>(got);
}
