#include "disk/d88_image.h"

#include <cstring>

namespace {

// 128 << 23 is the largest chunk that a signed 32-bit count can hold.
constexpr int kMaxSizeCode = 23;

constexpr int kSectorIdSize = static_cast<int>(sizeof(SectorId));

bool SameId(const SectorId& a, const SectorId& b) {
    return a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n;
}

bool HasId(const SectorId& id, int c, int h, int r, int n) {
    return id.c == c && id.h == h && id.r == r && id.n == n;
}

// The fields of a sector header that the reader uses.
struct SectorFields {
    SectorId id;
    int sectorCount;
    int dataSize;
};

// Reads and decodes the next sector header; false when the end of the file
// cuts it short.
bool ReadSectorHeader(std::FILE* fp, SectorFields* sector) {
    unsigned char header[kSectorHeaderSize];
    if (std::fread(header, 1, kSectorHeaderSize, fp) != kSectorHeaderSize) return false;
    sector->id = SectorId{header[kSectorCylinderOffset], header[kSectorHeadOffset],
                          header[kSectorRecordOffset], header[kSectorSizeCodeOffset]};
    sector->sectorCount = ReadLE16(header + kSectorCountOffset);
    sector->dataSize = ReadLE16(header + kSectorDataSizeOffset);
    return true;
}

// What ReadSector gives for entry i of a track's listing, with a buffer of
// 65535 bytes: the first sector of an ID wins, nothing is found past a
// sector_count of 0 or the 65535th header, and the file may end in the data.
int ReadSectorResult(const SectorId* ids, const int* sizes, int i, int dataSize,
                     std::int64_t available, bool passedCountZero) {
    for (int j = 0; j < i; ++j) {
        if (SameId(ids[j], ids[i])) return sizes[j];
    }
    if (passedCountZero || i >= kMaxSectorCount) return 0;
    if (available < dataSize) return available < 0 ? 0 : static_cast<int>(available);
    return dataSize;
}

}  // namespace

D88Image::~D88Image() {
    if (m_fp != nullptr) std::fclose(m_fp);
}

bool D88Image::Open(const char* path) {
    Close();
    if (path == nullptr) return true;
    m_fp = std::fopen(path, "rb");
    if (m_fp == nullptr) return false;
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

bool D88Image::SelectImage(int index) {
    if (m_fp == nullptr) return false;
    // Until a whole header is loaded nothing is selected, and with
    // m_diskSize 0 every track fails its check.
    m_base = -1;
    m_current = -1;
    m_mediaType = -1;
    m_diskSize = 0;
    std::memset(m_name, 0, sizeof m_name);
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
    m_current = index;
    return true;
}

// Places the stream at the first sector header of track in the selected image.
bool D88Image::SeekTrack(int track) {
    if (m_fp == nullptr || track < 0 || track >= kMaxTracks) return false;
    std::int32_t offset = m_trackOffset[track];
    if (offset <= 0 || offset > m_diskSize) return false;
    std::int64_t start = std::int64_t{m_base} + offset;
    if (start > INT32_MAX) return false;
    return std::fseek(m_fp, static_cast<long>(start), SEEK_SET) == 0;
}

int D88Image::ReadSector(int track, int c, int h, int r, int n, void* buf, int max) {
    if (max <= 0 || !SeekTrack(track)) return 0;
    // No header after the 65535th can be a track's last, whatever its
    // sector_count says; this bound ends the walk on a stream that never ends.
    for (int i = 0; i < kMaxSectorCount; ++i) {
        SectorFields sector;
        if (!ReadSectorHeader(m_fp, &sector)) return 0;
        if (sector.sectorCount == 0) return 0;
        if (HasId(sector.id, c, h, r, n)) {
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
    int count = 0;
    int chunk = kSizeCodeUnit << n;
    while (count < total) {
        if (total - count < chunk) chunk = total - count;
        if (ReadSector(track, c, h, r, n, out, chunk) < chunk) return count;
        out += chunk;
        count += chunk;
        if (r == m_lastSector) {
            ++track;
            if (h == 0) {
                h = 1;
            } else {
                h = 0;
                ++c;
            }
            r = m_firstSector;
        } else {
            ++r;
        }
    }
    return count;
}

int D88Image::ReadTrackIds(int track, SectorId* out, int len) {
    return WalkTrack(track, out, nullptr, len / kSectorIdSize) * kSectorIdSize;
}

int D88Image::ReadTrackSectors(int track, SectorId* ids, int* sizes, int count) {
    return WalkTrack(track, ids, sizes, count);
}

// Lists up to capacity sectors of track in track order. With sizes, also
// gives each what ReadSector would return for its ID, so that a listing costs
// one walk of the track instead of one per sector.
int D88Image::WalkTrack(int track, SectorId* ids, int* sizes, int capacity) {
    const std::int64_t fileEnd = sizes != nullptr ? FileLength() : 0;
    if (!SeekTrack(track)) return 0;
    std::int64_t position = std::int64_t{m_base} + m_trackOffset[track];
    bool passedCountZero = false;  // ReadSector stops at such a header
    int listed = 0;
    while (listed < capacity) {
        SectorFields sector;
        // A header cut short by the end of the file ends the list.
        if (!ReadSectorHeader(m_fp, &sector)) break;
        ids[listed] = sector.id;
        position += kSectorHeaderSize;
        if (sizes != nullptr) {
            passedCountZero = passedCountZero || sector.sectorCount == 0;
            sizes[listed] = ReadSectorResult(ids, sizes, listed, sector.dataSize,
                                             fileEnd - position, passedCountZero);
        }
        ++listed;
        position += sector.dataSize;
        if (std::fseek(m_fp, sector.dataSize, SEEK_CUR) != 0) break;
        if (listed == sector.sectorCount) break;
    }
    return listed;
}

// The length of the open file, or the largest value when it cannot be told.
std::int64_t D88Image::FileLength() {
    if (m_fp == nullptr || std::fseek(m_fp, 0, SEEK_END) != 0) return INT64_MAX;
    long length = std::ftell(m_fp);
    return length < 0 ? INT64_MAX : length;
}
