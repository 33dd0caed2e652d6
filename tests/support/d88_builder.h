// Builds D88 disk images in memory for tests.
#ifndef D88_TESTS_SUPPORT_D88_BUILDER_H
#define D88_TESTS_SUPPORT_D88_BUILDER_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct TestSector {
    int c;
    int h;
    int r;
    int n;
    Bytes data;            // data_size is its length
    int sectorCount = -1;  // -1: the number of sectors of its track
    int status = 0;
    int deleted = 0;
    int density = 0;
};

// s with the given controller status, deleted mark or density byte.
TestSector WithStatus(TestSector s, int status);
TestSector Deleted(TestSector s);
TestSector WithDensity(TestSector s, int density);

// One disk image: a header, then the tracks in the order they were added.
// disk_size is the image's length unless overridden. With tableEntries 160
// the header is that of older writers, 0x2A0 bytes, whose last four table
// entries are the first track's bytes.
class D88Builder {
  public:
    explicit D88Builder(std::string name = "TEST", int mediaType = 0, int tableEntries = 164);
    D88Builder& AddTrack(int track, std::vector<TestSector> sectors);
    D88Builder& SetTrackOffset(int track, std::int32_t offset);
    D88Builder& SetDiskSize(std::int32_t diskSize);
    D88Builder& SetWriteProtect(int value);
    // Appends bytes that belong to no track, as damaged or padded images hold.
    D88Builder& AddBytes(const Bytes& bytes);
    std::int32_t Size() const { return static_cast<std::int32_t>(m_header.size() + m_body.size()); }
    Bytes Build() const;

  private:
    Bytes m_header;
    Bytes m_body;
    bool m_diskSizeSet = false;
};

// A sector of the disk d88cut is made for: ID (track / 2, track % 2, r, 3).
TestSector DiskSector(int track, int r, int size = 1024);

// The recognisable contents DiskSector gives sector r of track.
Bytes SectorPattern(int track, int r, int size = 1024);

// Tracks 0 to tracks - 1 with sectors 1 to 5 each, minus the (track, r)
// pairs listed in missing.
D88Builder StandardDisk(int tracks, const std::vector<std::pair<int, int>>& missing = {});

// Tracks 0 to 59 of sectors 1 to 5, sector r of track t being sector(t, r):
// the disk d88cut is made for, with the sectors a test changes.
D88Builder DiskOf(const std::function<TestSector(int, int)>& sector,
                  const std::string& name = "STANDARD");

// The patterns of the listed (track, r) sectors, one after another.
Bytes Concat(const std::vector<std::pair<int, int>>& sectors);

void PutLE32(Bytes& bytes, std::size_t offset, std::uint32_t value);
void PutLE16(Bytes& bytes, std::size_t offset, std::uint32_t value);
Bytes Join(const std::vector<Bytes>& parts);

#endif
