#include "disk/d88_image.h"

#include <cstring>

#include "disk/file_open.h"

namespace {

// 128 << 23 is the largest chunk that a signed 32-bit count can hold.
constexpr int kMaxSizeCode = 23;

constexpr int kSectorIdSize = static_cast<int>(sizeof(SectorId));

bool SameId(const SectorId& a, const SectorId& b) {
    return a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n;
}

// Decodes the 16 bytes of a sector header. The listing's own fields
// (readSize, repeated) are left alone.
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

// Reads and decodes the next sector header; false when the end of the file
// cuts it short.
bool ReadSectorHeader(std::FILE* fp, SectorInfo* sector) {
    unsigned char header[kSectorHeaderSize];
    if (std::fread(header, 1, kSectorHeaderSize, fp) != kSectorHeaderSize) return false;
    DecodeSectorHeader(header, sector);
    return true;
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

}  // namespace

D88Image::~D88Image() {
    if (m_fp != nullptr) std::fclose(m_fp);
}

bool D88Image::Open(const char* path) {
    Close();
    if (path == nullptr) return true;
    m_fp = OpenFileForReading(path);
    if (m_fp == nullptr) return false;
    std::setvbuf(m_fp, m_streamBuffer, _IOFBF, sizeof m_streamBuffer);
    // Measured first, while the buffer is empty: the index ends with a read
    // at the end of the file, which leaves it empty again, so that later
    // reads see the file as it is then.
    m_fileLength = MeasureFile();
    if (!BuildIndex()) {
        Close();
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
    std::memset(m_imageOffset, 0, sizeof m_imageOffset);
    m_diskSize = 0;
    m_base = 0;
    std::memset(m_trackOffset, 0, sizeof m_trackOffset);
    m_mediaType = -1;
    std::memset(m_name, 0, sizeof m_name);
    m_writeProtect = -1;
    m_tableEntries = 0;
    m_fileLength = -1;
    m_trackStartCount = 0;
    m_windowLength = 0;
    m_streamAtWindowEnd = false;
}

// Walks the chain of images from offset 0; a trailing piece shorter than a
// header ends it. False when the stream cannot be read at all.
bool D88Image::BuildIndex() {
    unsigned char header[kImageHeaderSize];
    std::int32_t offset = 0;
    while (m_count < kMaxImages) {
        m_imageOffset[m_count] = offset;
        if (std::fseek(m_fp, offset, SEEK_SET) != 0) break;
        if (std::fread(header, 1, kImageHeaderSize, m_fp) != kImageHeaderSize) break;
        ++m_count;
        // A damaged disk_size may carry the next offset below 0 or out of the
        // signed 32-bit range. A negative one that steps back is allowed: the
        // image limit ends that walk.
        std::int64_t next = std::int64_t{offset} + ReadLE32(header + kDiskSizeOffset);
        if (next < 0 || next > INT32_MAX) break;
        offset = static_cast<std::int32_t>(next);
    }
    // A directory or a pipe opens as a stream, but its first read fails with
    // an error or its first seek fails; a short file just ends.
    return m_count > 0 || std::feof(m_fp);
}

// The length of the open file, or -1 when it cannot be told.
std::int64_t D88Image::MeasureFile() {
    if (std::fseek(m_fp, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(m_fp);
    return length < 0 ? -1 : length;
}

bool D88Image::SelectImage(int index) {
    if (m_fp == nullptr) return false;
    m_streamAtWindowEnd = false;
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
    if (index < 0 || index >= m_count) return false;

    unsigned char header[kImageHeaderSize];
    std::int32_t offset = m_imageOffset[index];
    // The file may have been cut short since it was indexed.
    if (std::fseek(m_fp, offset, SEEK_SET) != 0 ||
        std::fread(header, 1, kImageHeaderSize, m_fp) != kImageHeaderSize)
        return false;

    m_base = offset;
    const unsigned char* entry = header + kTrackTableOffset;
    for (int t = 0; t < kMaxTracks; ++t, entry += kTrackEntrySize)
        m_trackOffset[t] = ReadLE32(entry);
    m_mediaType = header[kMediaTypeOffset];
    m_diskSize = ReadLE32(header + kDiskSizeOffset);
    for (int i = 0; i < kDiskNameLength && header[kDiskNameOffset + i] != 0; ++i)
        m_name[i] = static_cast<char>(header[kDiskNameOffset + i]);
    m_writeProtect = header[kWriteProtectOffset];
    IndexTracks();
    m_current = index;
    return true;
}

std::int32_t D88Image::GetImageOffset(int index) const {
    return index >= 0 && index < m_count ? m_imageOffset[index] : -1;
}

// The table ends where the first track's data begins: a writer that keeps 160
// entries starts track 0 at 0x2A0, and the four entries it does not write are
// the bytes of that track's first sector header. The starts are kept sorted,
// by insertion: tables are written in ascending order, which costs one
// comparison an entry.
void D88Image::IndexTracks() {
    std::int32_t lowest = INT32_MAX;
    for (std::int32_t entry : m_trackOffset) {
        // cppcheck-suppress useStlAlgorithm
        if (InImage(entry) && entry < lowest) lowest = entry;
    }
    m_tableEntries = kMaxTracks;
    if (lowest - kTrackTableOffset < kMaxTracks * kTrackEntrySize)
        m_tableEntries = (lowest - kTrackTableOffset + kTrackEntrySize - 1) / kTrackEntrySize;

    m_trackStartCount = 0;
    for (int t = 0; t < m_tableEntries; ++t) {
        std::int32_t start = m_trackOffset[t];
        if (!InImage(start)) continue;
        int i = m_trackStartCount++;
        for (; i > 0 && m_trackStarts[i - 1] > start; --i)
            m_trackStarts[i] = m_trackStarts[i - 1];
        m_trackStarts[i] = start;
    }
}

std::int32_t D88Image::GetTrackOffset(int track) const {
    if (track < 0 || track >= m_tableEntries) return 0;
    std::int32_t offset = m_trackOffset[track];
    return InImage(offset) ? offset : 0;
}

// Places the stream at the first sector header of track in the selected image.
bool D88Image::SeekTrack(int track) {
    m_streamAtWindowEnd = false;
    std::int32_t offset = GetTrackOffset(track);
    if (m_fp == nullptr || offset == 0) return false;
    std::int64_t start = std::int64_t{m_base} + offset;
    if (start > INT32_MAX) return false;
    return std::fseek(m_fp, static_cast<long>(start), SEEK_SET) == 0;
}

int D88Image::ReadSector(int track, int c, int h, int r, int n, void* buf, int max) {
    if (max <= 0 || !SeekTrack(track)) return 0;
    const SectorAddress at{track, c, h, r, n};
    // No header after the 65535th can be a track's last, whatever its
    // sector_count says; this bound ends the walk on a stream that never ends.
    for (int i = 0; i < kMaxSectorCount; ++i) {
        SectorInfo sector;
        if (!ReadSectorHeader(m_fp, &sector)) return 0;
        if (sector.sectorCount == 0) return 0;
        if (MatchesAddress(sector.id, at)) {
            int size = sector.dataSize < max ? sector.dataSize : max;
            return static_cast<int>(std::fread(buf, 1, static_cast<std::size_t>(size), m_fp));
        }
        if (std::fseek(m_fp, sector.dataSize, SEEK_CUR) != 0) return 0;
        if (i == sector.sectorCount - 1) return 0;
    }
    return 0;
}

int D88Image::ReadSectors(int track, int c, int h, int r, int n, void* buf, int total) {
    if (n < 0 || n > kMaxSizeCode) return 0;
    auto* out = static_cast<unsigned char*>(buf);
    SectorAddress at{track, c, h, r, n};
    int count = 0;
    int chunk = kSizeCodeUnit << n;
    while (count < total) {
        if (total - count < chunk) chunk = total - count;
        if (ReadSector(at.track, at.c, at.h, at.r, at.n, out, chunk) < chunk) return count;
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
    if (at->h == 0) {
        at->h = 1;
    } else {
        at->h = 0;
        ++at->c;
    }
    at->r = m_firstSector;
}

int D88Image::ReadTrackIds(int track, SectorId* out, int len) {
    if (!SeekTrack(track)) return 0;
    const int capacity = len / kSectorIdSize;
    int listed = 0;
    while (listed < capacity) {
        SectorInfo sector;
        // A header cut short by the end of the file ends the list.
        if (!ReadSectorHeader(m_fp, &sector)) break;
        out[listed++] = sector.id;
        if (std::fseek(m_fp, sector.dataSize, SEEK_CUR) != 0) break;
        if (listed == sector.sectorCount) break;
    }
    return listed * kSectorIdSize;
}

// Where the listing of the track that starts at start must end: the next
// track's start in the file, or the end of the image.
std::int64_t D88Image::TrackLimit(std::int32_t start) const {
    int low = 0;
    int high = m_trackStartCount;
    while (low < high) {
        int middle = (low + high) / 2;
        if (m_trackStarts[middle] <= start) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    std::int32_t limit = low < m_trackStartCount ? m_trackStarts[low] : m_diskSize;
    return std::int64_t{m_base} + limit;
}

// The size bytes of the file at position, from the window, which is moved
// there first when it does not hold them; null when the file ends first.
const unsigned char* D88Image::WindowAt(std::int64_t position, int size) {
    std::int64_t end = m_windowStart + m_windowLength;
    if (position >= m_windowStart && position + size <= end)
        return m_window + (position - m_windowStart);
    int kept = 0;
    if (m_streamAtWindowEnd && position >= m_windowStart && position - end < kWindowSize / 2) {
        // The target lies just ahead of the stream: reading on costs less
        // than a seek, which glibc makes a system call even inside its buffer.
        if (position < end) {
            kept = static_cast<int>(end - position);
            std::memmove(m_window, m_window + (position - m_windowStart),
                         static_cast<std::size_t>(kept));
            m_windowStart = position;
        } else {
            m_windowStart = end;
        }
    } else {
        m_windowLength = 0;
        m_streamAtWindowEnd = false;
        if (position > INT32_MAX || std::fseek(m_fp, static_cast<long>(position), SEEK_SET) != 0)
            return nullptr;
        m_windowStart = position;
    }
    // Whole stream buffers, so that the C library reads into the window
    // directly instead of copying through its own buffer; after a seek just
    // one, which holds the tracks of a run of sectors.
    int wanted = m_streamAtWindowEnd ? (kWindowSize - kept) / kStreamBufferSize * kStreamBufferSize
                                     : kStreamBufferSize;
    m_windowLength = kept + static_cast<int>(std::fread(m_window + kept, 1,
                                                        static_cast<std::size_t>(wanted), m_fp));
    m_streamAtWindowEnd = true;
    if (position < m_windowStart || position + size > m_windowStart + m_windowLength)
        return nullptr;
    return m_window + (position - m_windowStart);
}

int D88Image::ReadTrackSectors(int track, SectorInfo* out, int count) {
    const std::int32_t offset = GetTrackOffset(track);
    if (m_fp == nullptr || offset == 0) return 0;
    std::int64_t position = std::int64_t{m_base} + offset;
    const std::int64_t limit = TrackLimit(offset);
    const std::int64_t fileEnd = m_fileLength >= 0 ? m_fileLength : INT64_MAX;
    bool passedCountZero = false;  // ReadSector finds nothing from such a header on
    RecordSet records;
    int listed = 0;
    while (listed < count && position < limit) {
        // A header cut short by the end of the file ends the list.
        const unsigned char* header = WindowAt(position, kSectorHeaderSize);
        if (header == nullptr) break;
        SectorInfo& sector = out[listed];
        DecodeSectorHeader(header, &sector);
        position += kSectorHeaderSize;
        passedCountZero = passedCountZero || sector.sectorCount == 0;
        int first = records.TestAndSet(sector.id.r) ? FirstCopy(out, listed) : -1;
        sector.repeated = first >= 0;
        if (sector.repeated) {
            sector.readSize = out[first].readSize;
        } else if (passedCountZero || listed >= kMaxSectorCount) {
            sector.readSize = 0;
        } else {
            std::int64_t available = fileEnd - position;
            sector.readSize = available < sector.dataSize
                                  ? static_cast<int>(available < 0 ? 0 : available)
                                  : sector.dataSize;
        }
        ++listed;
        position += sector.dataSize;
        if (listed == sector.sectorCount) break;
    }
    return listed;
}
