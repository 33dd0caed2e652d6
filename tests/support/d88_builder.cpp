/*
 * Assembles D88 images from two buffers: m_header, which holds the disk header with its track
 * table, and m_body, which grows as tracks and loose bytes are appended. AddTrack enters the
 * current length in the table and then appends its sectors, so the order of calls decides where a
 * track lies. Build joins the buffers and fills in the disk size. The functions at the end make
 * patterned sectors and whole disks, so that tests can compute the contents they expect.
 */
#include "tests/support/d88_builder.h"

#include <algorithm>

#include "disk/d88_layout.h"

// Writes the low byte first: 0x12345678 becomes 78 56 34 12. The buffer must already reach past
// the value, since at() throws instead of growing it.
void PutLE32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<unsigned char>(value >> (8 * i));
}

// Bits above the low 16 are dropped, so 65536 is stored as 0.
void PutLE16(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    bytes.at(offset) = static_cast<unsigned char>(value);
    bytes.at(offset + 1) = static_cast<unsigned char>(value >> 8);
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TestSector WithStatus(TestSector s, int status) {
    s.status = status;
    return s;
}

// Sets the mark alone; the status byte stays as it was.
TestSector Deleted(TestSector s) {
    s.deleted = 0x10;
    return s;
}

TestSector WithDensity(TestSector s, int density) {
    s.density = density;
    return s;
}

// The table's length fixes where the first track begins: 672 with 160 entries, 688 with 164.
D88Builder::D88Builder(std::string name, int mediaType, int tableEntries)
    : m_header(static_cast<std::size_t>(kTrackTableOffset + kTrackEntrySize * tableEntries), 0) {
    // A longer name is cut at the field's size, and a shorter one is followed by the zeros already
    // there.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kDiskNameFieldSize),
                m_header.begin() + kDiskNameOffset);
    m_header[kMediaTypeOffset] = static_cast<unsigned char>(mediaType);
}

D88Builder& D88Builder::AddTrack(int track, std::vector<TestSector> sectors) {
    // Must come before the appends below, while Size() is still the position of this track's first
    // sector header.
    SetTrackOffset(track, Size());
    for (const TestSector& s : sectors) {
        Bytes header(kSectorHeaderSize, 0);
        header[kSectorCylinderOffset] = static_cast<unsigned char>(s.c);
        header[kSectorHeadOffset] = static_cast<unsigned char>(s.h);
        header[kSectorRecordOffset] = static_cast<unsigned char>(s.r);
        header[kSectorSizeCodeOffset] = static_cast<unsigned char>(s.n);
        // A count given explicitly is kept even if it is false, 0 included.
        int count = s.sectorCount >= 0 ? s.sectorCount : static_cast<int>(sectors.size());
        PutLE16(header, kSectorCountOffset, static_cast<std::uint32_t>(count));
        header[kSectorDensityOffset] = static_cast<unsigned char>(s.density);
        header[kSectorDeletedOffset] = static_cast<unsigned char>(s.deleted);
        header[kSectorStatusOffset] = static_cast<unsigned char>(s.status);
        // The field has 16 bits, but the body receives all of the data.
        PutLE16(header, kSectorDataSizeOffset, static_cast<std::uint32_t>(s.data.size()));
        m_body.insert(m_body.end(), header.begin(), header.end());
        m_body.insert(m_body.end(), s.data.begin(), s.data.end());
    }
    return *this;
}

// The offset is stored unchecked, so it may point outside the image or at another track. It
// replaces what AddTrack entered for that track.
D88Builder& D88Builder::SetTrackOffset(int track, std::int32_t offset) {
    PutLE32(m_header, kTrackTableOffset + kTrackEntrySize * track,
            static_cast<std::uint32_t>(offset));
    return *this;
}

D88Builder& D88Builder::SetWriteProtect(int value) {
    m_header[kWriteProtectOffset] = static_cast<unsigned char>(value);
    return *this;
}

D88Builder& D88Builder::AddBytes(const Bytes& bytes) {
    m_body.insert(m_body.end(), bytes.begin(), bytes.end());
    return *this;
}

D88Builder& D88Builder::SetDiskSize(std::int32_t diskSize) {
    PutLE32(m_header, kDiskSizeOffset, static_cast<std::uint32_t>(diskSize));
    // A separate flag lets a test set a disk size of 0 and have Build keep it.
    m_diskSizeSet = true;
    return *this;
}

Bytes D88Builder::Build() const {
    // The size goes into the joined copy, so the builder can be extended and built again.
    Bytes image = Join({m_header, m_body});
    if (!m_diskSizeSet) PutLE32(image, kDiskSizeOffset, static_cast<std::uint32_t>(image.size()));
    return image;
}

// Values wrap at 256. For track 1, r 2 the first byte is 5 + 134 = 139, and the next is 146.
Bytes SectorPattern(int track, int r, int size) {
    Bytes data(static_cast<std::size_t>(size));
    for (int k = 0; k < size; ++k)
        data[k] = static_cast<unsigned char>(track * 5 + r * 67 + k * 7);
    return data;
}

// Track 5 gives cylinder 2, head 1. The size code stays 3 whatever size is, so a size other than
// 1024 disagrees with it.
TestSector DiskSector(int track, int r, int size) {
    return TestSector{track / 2, track % 2, r, 3, SectorPattern(track, r, size)};
}

D88Builder StandardDisk(int tracks, const std::vector<std::pair<int, int>>& missing) {
    D88Builder disk("STANDARD");
    for (int t = 0; t < tracks; ++t) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 5; ++r) {
            // A sector left out also lowers the count in the headers of the others. A track that
            // loses all five still gets a table entry, which points to where the next track
            // begins.
            if (std::find(missing.begin(), missing.end(), std::make_pair(t, r)) == missing.end())
                sectors.push_back(DiskSector(t, r));
        }
        disk.AddTrack(t, sectors);
    }
    return disk;
}

D88Builder DiskOf(const std::function<TestSector(int, int)>& sector, const std::string& name) {
    D88Builder disk(name);
    for (int t = 0; t < 60; ++t) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 5; ++r)
            sectors.push_back(sector(t, r));
        disk.AddTrack(t, sectors);
    }
    return disk;
}

Bytes Concat(const std::vector<std::pair<int, int>>& sectors) {
    std::vector<Bytes> parts;
    for (const auto& [track, r] : sectors)
        parts.push_back(SectorPattern(track, r));
    return Join(parts);
}
