#include "disk/d88_image.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"

namespace {

// An image whose track 0 holds one 1024-byte sector, ID (0, 0, 1, 3), filled
// with fill, so that tests can tell images apart by what they read.
Bytes TaggedImage(unsigned char fill) {
    return D88Builder().AddTrack(0, {{0, 0, 1, 3, Bytes(1024, fill)}}).Build();
}

constexpr std::int32_t kTaggedSize = kImageHeaderSize + kSectorHeaderSize + 1024;

class D88ImageTest : public ::testing::Test {
  protected:
    bool OpenBytes(const Bytes& bytes) {
        WriteFile(Path(), bytes);
        return image.Open(Path().c_str());
    }
    std::string Path() const { return dir / "disk.d88"; }

    // ReadSector into buf, which starts filled with kUntouched.
    int Read(int track, int c, int h, int r, int n, int max = 1024) {
        std::memset(buf, kUntouched, sizeof buf);
        return image.ReadSector(track, c, h, r, n, buf, max);
    }
    // The first byte of sector (0, 0, 1, 3) of track 0, or -1 when not found.
    int TagOfSelected() { return Read(0, 0, 0, 1, 3) == 1024 ? buf[0] : -1; }
    Bytes BufBytes(std::size_t count) const { return Bytes(buf, buf + count); }

    static constexpr unsigned char kUntouched = 0xEE;
    ScratchDir dir;
    D88Image image;
    unsigned char buf[16384];
};

// Images indexed as they are reached are the images indexed at once, chain
// by chain: a plain one, fill at its end, a piece too short for a header, a
// disk_size that steps back (the image limit ends it), one out of range.
TEST_F(D88ImageTest, ImagesIndexedAsReachedAreTheWholeIndex) {
    const Bytes one = StandardDisk(2).Build();
    Bytes back = StandardDisk(2).Build();
    PutLE32(back, 0x1C, static_cast<std::uint32_t>(-0x10));
    Bytes far = StandardDisk(2).Build();
    PutLE32(far, 0x1C, 0x7FFFFFF0);
    const Bytes chains[] = {Join({one, one, one}), Join({one, one, Bytes(700, 0x1A)}),
                            Join({one, Bytes(100, 0)}), Join({one, back}), Join({one, far})};
    for (const Bytes& chain : chains) {
        SCOPED_TRACE(chain.size());
        ASSERT_TRUE(OpenBytes(chain));
        std::vector<std::int32_t> whole;
        for (int i = 0; i < image.GetImageCount(); ++i)
            whole.push_back(image.GetImageOffset(i));
        const std::int64_t fill = image.GetFillLength();
        ASSERT_TRUE(image.Open(Path().c_str(), ImageIndexing::kAsReached));
        EXPECT_EQ(image.GetImageCount(), 1);
        std::vector<std::int32_t> reached;
        for (int i = 0; image.HasImage(i); ++i)
            reached.push_back(image.GetImageOffset(i));
        EXPECT_EQ(reached, whole);
        EXPECT_EQ(image.GetFillLength(), fill);
        EXPECT_FALSE(image.HasImage(-1));
        if (!whole.empty()) {
            ASSERT_TRUE(image.Open(Path().c_str(), ImageIndexing::kAsReached));
            EXPECT_EQ(image.SelectImage(static_cast<int>(whole.size()) - 1), true);
            EXPECT_EQ(image.GetImageCount(), static_cast<int>(whole.size()));
        }
    }
}

TEST_F(D88ImageTest, HeaderOnlyFileHoldsOneImage) {
    ASSERT_TRUE(OpenBytes(D88Builder().Build()));
    EXPECT_TRUE(image.SelectImage(0));
    EXPECT_FALSE(image.SelectImage(1));
}

TEST_F(D88ImageTest, SecondImageStartsAtFirstDiskSize) {
    ASSERT_TRUE(OpenBytes(Join({TaggedImage(0xA1), TaggedImage(0xB2), Bytes(100, 0)})));
    ASSERT_TRUE(image.SelectImage(1));
    EXPECT_EQ(TagOfSelected(), 0xB2);
    ASSERT_TRUE(image.SelectImage(0));
    EXPECT_EQ(TagOfSelected(), 0xA1);
    EXPECT_FALSE(image.SelectImage(2)) << "a trailing piece shorter than a header is no image";
}

TEST_F(D88ImageTest, DiskSizeZeroRepeatsTheImageUpToTheLimit) {
    ASSERT_TRUE(OpenBytes(D88Builder("LOOP").SetDiskSize(0).Build()));
    EXPECT_EQ(image.GetImageCount(), 64);
    ASSERT_TRUE(image.SelectImage(63));
    EXPECT_STREQ(image.GetDiskName(), "LOOP");
    EXPECT_FALSE(image.SelectImage(64));
}

TEST_F(D88ImageTest, SeventyImagesIndexSixtyFour) {
    std::vector<Bytes> images;
    for (int i = 0; i < 70; ++i)
        images.push_back(TaggedImage(static_cast<unsigned char>(i)));
    ASSERT_TRUE(OpenBytes(Join(images)));
    ASSERT_TRUE(image.SelectImage(63));
    EXPECT_EQ(TagOfSelected(), 63);
    EXPECT_FALSE(image.SelectImage(64));
}

TEST_F(D88ImageTest, DamagedDiskSizesEndTheIndex) {
    struct Case {
        const char* what;
        std::int32_t secondDiskSize;
        int images;  // how many SelectImage accepts
    };
    const Case cases[] = {
        {"past 2^31 - 1", INT32_MAX, 2},
        {"below 0", -kTaggedSize - 1, 2},
        {"stepping back to 0", -kTaggedSize, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes second = TaggedImage(2);
        ASSERT_EQ(second.size(), std::size_t{kTaggedSize});
        PutLE32(second, kDiskSizeOffset, static_cast<std::uint32_t>(c.secondDiskSize));
        ASSERT_TRUE(OpenBytes(Join({TaggedImage(1), second})));
        EXPECT_TRUE(image.SelectImage(c.images - 1));
        EXPECT_FALSE(image.SelectImage(c.images));
    }
}

TEST_F(D88ImageTest, FilesWithNoImage) {
    ASSERT_TRUE(OpenBytes({}));
    EXPECT_FALSE(image.SelectImage(0));
    ASSERT_TRUE(OpenBytes(Bytes(kImageHeaderSize - 1, 0)));
    EXPECT_FALSE(image.SelectImage(0));
}

TEST_F(D88ImageTest, UnopenablePaths) {
    EXPECT_FALSE(image.Open((dir / "missing.d88").c_str()));
    EXPECT_FALSE(image.Open(dir.path().c_str())) << "a directory";
    EXPECT_FALSE(image.SelectImage(0));
}

TEST_F(D88ImageTest, FailedSelectionReadsNothing) {
    EXPECT_FALSE(image.SelectImage(0)) << "no file open";
    ASSERT_TRUE(OpenBytes(TaggedImage(7)));
    EXPECT_EQ(TagOfSelected(), -1) << "nothing selected yet";
    ASSERT_TRUE(image.SelectImage(0));
    EXPECT_EQ(TagOfSelected(), 7);
    for (int index : {1, -1}) {
        EXPECT_FALSE(image.SelectImage(index));
        EXPECT_EQ(TagOfSelected(), -1);
    }
}

TEST_F(D88ImageTest, ReopeningAndClosingDropTheSelection) {
    ASSERT_TRUE(OpenBytes(TaggedImage(7)));
    ASSERT_TRUE(image.SelectImage(0));
    ASSERT_TRUE(image.Open(Path().c_str()));
    EXPECT_EQ(TagOfSelected(), -1);

    ASSERT_TRUE(image.SelectImage(0));
    EXPECT_FALSE(image.Open((dir / "missing.d88").c_str()));
    EXPECT_EQ(TagOfSelected(), -1);

    ASSERT_TRUE(image.Open(Path().c_str()));
    ASSERT_TRUE(image.SelectImage(0));
    EXPECT_TRUE(image.Open(nullptr));
    EXPECT_EQ(TagOfSelected(), -1);
    EXPECT_FALSE(image.SelectImage(0));
    EXPECT_TRUE(image.Open(nullptr)) << "closing twice";
}

TEST_F(D88ImageTest, HeaderCutShortAfterOpenFailsSelection) {
    ASSERT_TRUE(OpenBytes(TaggedImage(7)));
    std::filesystem::resize_file(Path(), kImageHeaderSize - 1);
    EXPECT_FALSE(image.SelectImage(0));
    EXPECT_EQ(TagOfSelected(), -1);
}

TEST_F(D88ImageTest, TrackCheckBounds) {
    const std::int32_t kTrackStart = kImageHeaderSize;
    struct Case {
        const char* what;
        std::int32_t entry;
        std::int32_t diskSize;  // 0: the image's length
        int expected;
    };
    const Case cases[] = {
        {"present", kTrackStart, 0, 1024},
        {"absent", 0, 0, 0},
        {"negative", -kTrackStart, 0, 0},
        {"most negative", INT32_MIN, 0, 0},
        {"equal to disk_size", kTrackStart, kTrackStart, 1024},
        {"past disk_size", kTrackStart, kTrackStart - 1, 0},
        {"huge", INT32_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D88Builder disk;
        disk.AddTrack(0, {{0, 0, 1, 3, Bytes(1024, 1)}}).SetTrackOffset(0, c.entry);
        if (c.diskSize != 0) disk.SetDiskSize(c.diskSize);
        ASSERT_TRUE(OpenBytes(disk.Build()));
        ASSERT_TRUE(image.SelectImage(0));
        EXPECT_EQ(Read(0, 0, 0, 1, 3), c.expected);
    }
    for (int track : {-1, 164, 1000, INT32_MIN})
        EXPECT_EQ(Read(track, 0, 0, 1, 3), 0) << track;
}

// A second image just below 2 GiB, written as a sparse file: a track whose
// start lies past 2^31 - 1 is refused, even though the file holds it; the
// file's bytes there are read.
// A sparse file of three images: the first's disk_size carries the second
// to just under 2 GiB, the second's tracks start at 2^31, and the third
// starts past it. Positions are 64-bit: every track is read as any other,
// but for one whose table entry points past the file's end.
TEST_F(D88ImageTest, TracksPastTheSigned32BitRangeAreRead) {
    constexpr std::int64_t kFar = 0x7FFFF000;
    constexpr std::int64_t kTracks = std::int64_t{1} << 31;
    if (!HasRoomFor(dir.path(), std::uintmax_t{3} << 30))
        GTEST_SKIP() << "no room for a 2 GiB file here";
    const Bytes second = D88Builder()
                             .AddTrack(0, {{0, 0, 1, 3, Bytes(1024, 0x11)}})
                             .AddTrack(1, {{0, 1, 1, 3, Bytes(1024, 0x22)}})
                             .Build();
    FilePieces pieces = {{0, D88Builder("FIRST").SetDiskSize(kFar).Build()}};
    for (const auto& piece : ImageWithGap(second, kFar, kTracks - kFar - kImageHeaderSize))
        pieces.push_back(piece);
    const std::int64_t third = pieces.back().first + std::int64_t(pieces.back().second.size());
    // Track 1 lies inside the image, but past the file's end.
    pieces.push_back({third, D88Builder()
                                 .AddTrack(0, {{0, 0, 1, 3, Bytes(1024, 0x33)}})
                                 .SetTrackOffset(1, 0x8000)
                                 .SetDiskSize(0x9000)
                                 .Build()});
    WriteSparseFile(Path(), pieces);

    ASSERT_TRUE(image.Open(Path().c_str()));
    ASSERT_EQ(image.GetImageCount(), 3);
    EXPECT_EQ(image.GetImageOffset(1), kFar);
    EXPECT_EQ(image.GetImageOffset(2), third);
    ASSERT_TRUE(image.SelectImage(1));
    EXPECT_EQ(image.GetTrackOffset(0), kTracks - kFar);
    EXPECT_EQ(TagOfSelected(), 0x11);
    EXPECT_EQ(Read(1, 0, 1, 1, 3), 1024);
    EXPECT_EQ(buf[0], 0x22);
    SectorInfo sectors[2];
    ASSERT_EQ(image.ReadTrackSectors(1, sectors, 2), 1);
    EXPECT_EQ(sectors[0].dataOffset, kTracks + kSectorHeaderSize * 2 + 1024);
    EXPECT_EQ(sectors[0].readSize, 1024);
    EXPECT_FALSE(sectors[0].beyond);
    ASSERT_TRUE(image.SelectImage(2));
    EXPECT_EQ(TagOfSelected(), 0x33);
    EXPECT_EQ(image.GetTrackOffset(1), 0x8000);
    EXPECT_EQ(Read(1, 0, 1, 1, 3), 0);
    EXPECT_EQ(image.ReadTrackSectors(1, sectors, 2), 0);
    // Bytes past 2^31 - 1 are read after a seek back too.
    unsigned char bytes[16] = {};
    ASSERT_EQ(image.ReadFileBytes(0, bytes, 16), 16);
    ASSERT_EQ(image.ReadFileBytes(kTracks, bytes, 16), 16);
    EXPECT_EQ(bytes[kSectorDataSizeOffset + 1], 1024 >> 8);
}

TEST_F(D88ImageTest, SectorsAreFoundByTheirWholeId) {
    ASSERT_TRUE(OpenBytes(D88Builder()
                              .AddTrack(3, {{1, 0, 2, 2, Bytes(512, 0x22)},
                                            {1, 0, 1, 3, Bytes(1024, 0x11)},
                                            {1, 0, 1, 3, Bytes(1024, 0x99)},
                                            {7, 1, 5, 3, Bytes(1024, 0x33)}})
                              .Build()));
    ASSERT_TRUE(image.SelectImage(0));
    struct Case {
        int c, h, r, n;
        int size;
        unsigned char fill;
    };
    const Case cases[] = {
        {1, 0, 1, 3, 1024, 0x11},                            // the first of two equal IDs
        {1, 0, 2, 2, 512, 0x22},  {7, 1, 5, 3, 1024, 0x33},  // the ID need not match the track
        {1, 0, 2, 3, 0, 0},                                  // n differs
        {1, 0, 9, 3, 0, 0},                                  // past the last sector
        {1, 0, 257, 3, 0, 0},                                // 257 is not the byte 1
        {1, 256, 1, 3, 0, 0},     {-255, 0, 1, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c << "," << c.h << "," << c.r << "," << c.n);
        ASSERT_EQ(Read(3, c.c, c.h, c.r, c.n), c.size);
        if (c.size > 0) {
            EXPECT_EQ(BufBytes(c.size), Bytes(c.size, c.fill));
        }
    }
}

TEST_F(D88ImageTest, MaxLimitsTheCopy) {
    ASSERT_TRUE(OpenBytes(D88Builder().AddTrack(0, {DiskSector(0, 1)}).Build()));
    ASSERT_TRUE(image.SelectImage(0));
    const Bytes sector = SectorPattern(0, 1);
    EXPECT_EQ(Read(0, 0, 0, 1, 3, 100), 100);
    EXPECT_EQ(BufBytes(100), Bytes(sector.begin(), sector.begin() + 100));
    EXPECT_EQ(buf[100], kUntouched);
    EXPECT_EQ(Read(0, 0, 0, 1, 3, 4096), 1024);
    EXPECT_EQ(BufBytes(1024), sector);
    for (int max : {0, -1}) {
        EXPECT_EQ(Read(0, 0, 0, 1, 3, max), 0);
        EXPECT_EQ(buf[0], kUntouched);
    }
}

TEST_F(D88ImageTest, DamagedTracksEnd) {
    struct Case {
        const char* what;
        std::vector<int> sectorCounts;  // of sectors r = 1, 2, 3
        int wantedR;
        int expected;
    };
    const Case cases[] = {
        {"counts never name the last: ends at the end of the file", {9, 9, 9}, 4, 0},
        {"counts never name the last, sector found", {9, 9, 9}, 3, 1024},
        {"the first header claims to be the last", {1, 3, 3}, 2, 0},
        {"a count of 0 ends the track", {3, 0, 3}, 3, 0},
        {"65535 claimed", {0xFFFF, 0xFFFF, 0xFFFF}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 3; ++r) {
            TestSector sector = DiskSector(0, r);
            sector.sectorCount = c.sectorCounts[r - 1];
            sectors.push_back(sector);
        }
        ASSERT_TRUE(OpenBytes(D88Builder().AddTrack(0, sectors).Build()));
        ASSERT_TRUE(image.SelectImage(0));
        EXPECT_EQ(Read(0, 0, 0, c.wantedR, 3), c.expected);
    }
}

TEST_F(D88ImageTest, FileEndingInsideATrack) {
    Bytes disk = D88Builder().AddTrack(0, {DiskSector(0, 1), DiskSector(0, 2)}).Build();
    const std::size_t secondHeader = kImageHeaderSize + kSectorHeaderSize + 1024;
    struct Case {
        const char* what;
        std::size_t length;
        int r;
        int expected;
    };
    const Case cases[] = {
        {"inside a header", secondHeader + 10, 2, 0},
        {"inside the data of the wanted sector", secondHeader + kSectorHeaderSize + 100, 2, 100},
        {"inside the data of an earlier sector", secondHeader - 24, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(OpenBytes(Bytes(disk.begin(), disk.begin() + c.length)));
        ASSERT_TRUE(image.SelectImage(0));
        EXPECT_EQ(Read(0, 0, 0, c.r, 3), c.expected);
    }
}

class ReadSectorsTest : public D88ImageTest {
  protected:
    void OpenDisk(const std::vector<std::pair<int, int>>& missing = {}) {
        ASSERT_TRUE(OpenBytes(StandardDisk(12, missing).Build()));
        ASSERT_TRUE(image.SelectImage(0));
        image.SetSectorRange(1, 5);
    }
    int Run(int total, int n = 3) {
        std::memset(buf, kUntouched, sizeof buf);
        return image.ReadSectors(8, 4, 0, 3, n, buf, total);
    }
};

const std::vector<std::pair<int, int>> kRunFromTrack8 = {{8, 3},  {8, 4},  {8, 5},  {9, 1},
                                                         {9, 2},  {9, 3},  {9, 4},  {9, 5},
                                                         {10, 1}, {10, 2}, {10, 3}, {10, 4}};

TEST_F(ReadSectorsTest, CrossesSidesAndTracks) {
    OpenDisk();
    ASSERT_EQ(Run(12288), 12288);
    EXPECT_EQ(BufBytes(12288), Concat(kRunFromTrack8));
    EXPECT_EQ(buf[12288], kUntouched);
}

// One side: the run goes on to the next cylinder, which is the next track.
TEST_F(ReadSectorsTest, OnOneSideCrossesToTheNextCylinder) {
    D88Builder disk("ONE", 0x30);
    for (int c = 0; c < 3; ++c) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 5; ++r)
            sectors.push_back({c, 0, r, 3, SectorPattern(c, r)});
        disk.AddTrack(c, sectors);
    }
    ASSERT_TRUE(OpenBytes(disk.Build()));
    ASSERT_TRUE(image.SelectImage(0));
    image.SetSectorRange(1, 5);
    ASSERT_EQ(image.ReadSectors(0, 0, 0, 4, 3, buf, 4096), 4096);
    EXPECT_EQ(BufBytes(4096), Concat({{0, 4}, {0, 5}, {1, 1}, {1, 2}}));
}

TEST_F(ReadSectorsTest, ShortLastChunk) {
    OpenDisk();
    ASSERT_EQ(Run(2 * 1024 + 452), 2 * 1024 + 452);
    Bytes expected = Concat({{8, 3}, {8, 4}, {8, 5}});
    expected.resize(2 * 1024 + 452);
    EXPECT_EQ(BufBytes(expected.size()), expected);
    EXPECT_EQ(buf[expected.size()], kUntouched);
}

TEST_F(ReadSectorsTest, StopsAtAMissingSector) {
    OpenDisk({{9, 2}});
    EXPECT_EQ(Run(12288), 4096);
    OpenDisk({{8, 3}});
    EXPECT_EQ(Run(12288), 0);
}

TEST_F(ReadSectorsTest, ShortSectorIsCopiedButNotCounted) {
    D88Builder disk = StandardDisk(12, {{9, 2}});
    ASSERT_TRUE(
        OpenBytes(D88Builder(disk).AddTrack(9, {DiskSector(9, 1), DiskSector(9, 2, 512)}).Build()));
    ASSERT_TRUE(image.SelectImage(0));
    image.SetSectorRange(1, 5);
    ASSERT_EQ(Run(12288), 4096);
    EXPECT_EQ(BufBytes(4096 + 512),
              Join({Concat({{8, 3}, {8, 4}, {8, 5}, {9, 1}}), SectorPattern(9, 2, 512)}));
    EXPECT_EQ(buf[4096 + 512], kUntouched);
}

TEST_F(ReadSectorsTest, RefusedRequests) {
    OpenDisk();
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(Run(-1), 0);
    EXPECT_EQ(Run(1024, -1), 0);
    EXPECT_EQ(Run(1024, 24), 0);
    EXPECT_EQ(Run(1024, 23), 0) << "allowed, but no sector has that size code";
    EXPECT_EQ(buf[0], kUntouched);
}

// The record tells what each sector gave: the run's chunks read in full, and
// the short sector where it broke off, whose bytes count as delivered.
TEST_F(ReadSectorsTest, RecordTellsWhatEachSectorGave) {
    D88Builder disk = StandardDisk(12);
    disk.AddTrack(9, {DiskSector(9, 1), WithStatus(DiskSector(9, 2, 512), 0xB0), DiskSector(9, 1)});
    ASSERT_TRUE(OpenBytes(disk.Build()));
    ASSERT_TRUE(image.SelectImage(0));
    image.SetSectorRange(1, 5);
    RunSector sectors[8];
    SectorRun run{sectors, 8, 0, 0};
    ASSERT_EQ(image.ReadSectors(8, 4, 0, 4, 3, buf, 12288, &run), 3072);
    EXPECT_EQ(run.count, 4);
    EXPECT_EQ(run.delivered, 3072 + 512);
    struct Expected {
        int track;
        int r;
        int bytes;
        int copies;
        int status;
    };
    const Expected expected[] = {
        {8, 4, 1024, 1, 0}, {8, 5, 1024, 1, 0}, {9, 1, 1024, 2, 0}, {9, 2, 512, 1, 0xB0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sectors[i].at.track, expected[i].track);
        EXPECT_EQ(sectors[i].at.r, expected[i].r);
        EXPECT_TRUE(sectors[i].found);
        EXPECT_EQ(sectors[i].bytes, expected[i].bytes);
        EXPECT_EQ(sectors[i].copies, expected[i].copies);
        EXPECT_EQ(sectors[i].header.status, expected[i].status);
    }
    // Track 9 was added again at the end of the file: its data lies there.
    EXPECT_EQ(sectors[3].header.dataOffset, disk.Size() - 1024 - kSectorHeaderSize - 512);

    // A missing sector is recorded as not found; a record too small keeps
    // the first sectors and still counts them all.
    OpenDisk({{9, 1}});
    SectorRun small{sectors, 2, 0, 0};
    EXPECT_EQ(image.ReadSectors(8, 4, 0, 3, 3, buf, 12288, &small), 3072);
    EXPECT_EQ(small.count, 4);
    EXPECT_EQ(small.delivered, 3072);
    EXPECT_EQ(sectors[1].at.r, 4);
}

// Track 0 starts inside the table: the entries it overlaps, even in part,
// are its bytes, not tracks; they end no listing.
TEST_F(D88ImageTest, TableThatTrackZeroOverlaps) {
    // At 0x2A2 track 0's header covers entry 160 in part: 161 entries.
    Bytes overlapped = D88Builder("OLD", 0, kShortTableTracks).Build();
    overlapped.resize(overlapped.size() + 2, 0);
    Bytes track = D88Builder().AddTrack(0, {DiskSector(0, 1)}).Build();
    overlapped.insert(overlapped.end(), track.begin() + kImageHeaderSize, track.end());
    PutLE32(overlapped, kTrackTableOffset, kMinTrackOffset + 2);
    PutLE32(overlapped, kDiskSizeOffset, static_cast<std::uint32_t>(overlapped.size()));
    ASSERT_TRUE(OpenBytes(overlapped));
    ASSERT_TRUE(image.SelectImage(0));
    EXPECT_EQ(image.GetTableEntries(), kShortTableTracks + 1);
    EXPECT_EQ(Read(0, 0, 0, 1, 3), 1024);

    // At 0x2A0, entry 160 is the first header's ID, here 0x310: where the
    // second sector begins. It is no track, so the walk goes on past it.
    D88Builder old("OLD", 0, kShortTableTracks);
    old.AddTrack(0, {{0x10, 0x03, 0, 0, Bytes(0x310 - kMinTrackOffset - kSectorHeaderSize, 1)},
                     {0, 0, 2, 0, Bytes(128, 2)}});
    ASSERT_TRUE(OpenBytes(old.Build()));
    ASSERT_TRUE(image.SelectImage(0));
    ASSERT_EQ(image.GetTableEntries(), kShortTableTracks);
    SectorInfo sectors[4];
    int into = 0;
    EXPECT_EQ(image.ReadTrackSectors(0, sectors, 4, &into), 2);
    EXPECT_EQ(into, -1);
    EXPECT_FALSE(sectors[1].beyond);
}

// What a plain walk over the bytes in memory finds of a track: headers until
// the sector_count of one says it is the last, or one is cut short; each
// with what a read of its data gets.
struct PlainSector {
    SectorId id;
    std::int64_t dataOffset;
    int readSize;
};

std::vector<PlainSector> PlainWalk(const Bytes& file, std::size_t start) {
    std::vector<PlainSector> sectors;
    for (std::size_t at = start; at + kSectorHeaderSize <= file.size();) {
        const unsigned char* h = &file[at];
        int count = h[kSectorCountOffset] | h[kSectorCountOffset + 1] << 8;
        int size = h[kSectorDataSizeOffset] | h[kSectorDataSizeOffset + 1] << 8;
        std::size_t data = at + kSectorHeaderSize;
        int held = data >= file.size()
                       ? 0
                       : static_cast<int>(std::min<std::size_t>(size, file.size() - data));
        sectors.push_back({{h[0], h[1], h[2], h[3]}, static_cast<std::int64_t>(data), held});
        at = data + static_cast<std::size_t>(size);
        if (static_cast<int>(sectors.size()) == count) break;
    }
    return sectors;
}

// Every read goes through one window over the file: headers that straddle
// its edges (at 8 KiB, where a fill after a seek ends, and at 64 KiB, its
// size), tracks just under and just over half a window ahead (read on, or
// seek) and almost a window ahead, two images, and reads of other tracks in
// between must all give what the bytes hold.
TEST_F(D88ImageTest, WindowEdgesAgreeWithAPlainWalk) {
    // Each track: the gap before it, and where its second header starts,
    // counted from the track's start (its first sector's data fills up to
    // there). A fill after a seek to a track ends 8 KiB after its start.
    struct TrackPlan {
        int gap;
        int secondHeader;
    };
    const std::vector<TrackPlan> plans = {
        {0, 0x2000 - 8}, {0, 0x2000 + 1}, {0x7FF0, 0xFFF8}, {0x8010, 0x1FF8},
        {0, 0x8000},     {100, 0xFFF0},   {0x7FFF, 0x4000}, {0xFFF0, 0x100},
    };
    auto makeImage = [&plans]() {
        D88Builder disk("EDGES");
        for (std::size_t t = 0; t < plans.size(); ++t) {
            if (plans[t].gap > 0)
                disk.AddBytes(Bytes(static_cast<std::size_t>(plans[t].gap), 0xA5));
            auto size = static_cast<std::size_t>(plans[t].secondHeader - kSectorHeaderSize);
            int r = static_cast<int>(t);
            disk.AddTrack(r, {{r, 0, 1, 0, Bytes(size, static_cast<unsigned char>(r))},
                              {r, 0, 2, 0, Bytes(300, static_cast<unsigned char>(r + 0x40))},
                              {r, 0, 3, 0, Bytes(20, static_cast<unsigned char>(r + 0x80))}});
        }
        return disk.Build();
    };
    Bytes first = makeImage();
    Bytes second = makeImage();
    Bytes file = Join({first, second});
    file.resize(file.size() - 10);  // the last sector's data is cut short
    ASSERT_TRUE(OpenBytes(file));

    const int tracks = static_cast<int>(plans.size());
    std::vector<int> orders[] = {{}, {}, {}};
    for (int t = 0; t < tracks; ++t) {
        orders[0].push_back(t);
        orders[1].push_back(tracks - 1 - t);
        orders[2].push_back((t * 3) % tracks);
    }
    for (int index = 0; index < 2; ++index) {
        ASSERT_TRUE(image.SelectImage(index));
        const std::size_t base = index == 0 ? 0 : first.size();
        for (const std::vector<int>& order : orders) {
            for (int t : order) {
                SCOPED_TRACE(std::to_string(index) + " track " + std::to_string(t));
                std::size_t start = base + static_cast<std::size_t>(image.GetTrackOffset(t));
                std::vector<PlainSector> plain = PlainWalk(file, start);
                SectorInfo sectors[8];
                ASSERT_EQ(image.ReadTrackSectors(t, sectors, 8), static_cast<int>(plain.size()));
                for (std::size_t i = 0; i < plain.size(); ++i) {
                    EXPECT_EQ(sectors[i].id.r, plain[i].id.r);
                    EXPECT_EQ(sectors[i].dataOffset, plain[i].dataOffset);
                    EXPECT_EQ(sectors[i].readSize, plain[i].readSize);
                }
                // A read of another track in between, and its bytes.
                int other = (t + 2) % tracks;
                std::size_t otherStart =
                    base + static_cast<std::size_t>(image.GetTrackOffset(other));
                std::vector<PlainSector> walk = PlainWalk(file, otherStart);
                static unsigned char data[65535];
                for (int r = 1; r <= 3; ++r) {
                    const PlainSector& sector = walk[static_cast<std::size_t>(r - 1)];
                    ASSERT_EQ(image.ReadSector(other, other, 0, r, 0, data, sizeof data),
                              sector.readSize);
                    auto from = file.begin() + sector.dataOffset;
                    EXPECT_EQ(Bytes(data, data + sector.readSize),
                              Bytes(from, from + sector.readSize));
                }
            }
        }
    }
}

// Selecting an image leaves the stream 8 KiB into the file; a track that
// starts almost a window further on must be sought, not read on to.
TEST_F(D88ImageTest, TrackAlmostAWindowAheadOfTheStream) {
    D88Builder disk;
    disk.AddBytes(
        Bytes(static_cast<std::size_t>(kSeekFillSize + kWindowSize - 8 - disk.Size()), 0));
    disk.AddTrack(0, {DiskSector(0, 1)});
    ASSERT_TRUE(OpenBytes(disk.Build()));
    ASSERT_TRUE(image.SelectImage(0));
    ASSERT_EQ(image.GetTrackOffset(0), kSeekFillSize + kWindowSize - 8);
    SectorInfo sectors[2];
    EXPECT_EQ(image.ReadTrackSectors(0, sectors, 2), 1);
}

}  // namespace
