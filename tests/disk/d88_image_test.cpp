#include "disk/d88_image.h"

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
// start lies past 2^31 - 1 is refused, even though the file holds it.
TEST_F(D88ImageTest, TrackPastTheSigned32BitRangeIsRefused) {
    const std::int32_t kFarBase = 0x7FFFF000;
    // Where files cannot be sparse, the file takes all of its 2 GiB.
    std::error_code error;
    std::filesystem::space_info space = std::filesystem::space(dir.path(), error);
    if (error || space.available < std::uintmax_t{kFarBase} + 0x100000)
        GTEST_SKIP() << "no room for a 2 GiB file here";
    Bytes first = D88Builder().SetDiskSize(kFarBase).Build();
    Bytes far = D88Builder()
                    .SetTrackOffset(0, 0x800)
                    .SetTrackOffset(1, 0x1000)
                    .SetDiskSize(0x10000)
                    .Build();
    Bytes sector = D88Builder().AddTrack(0, {{0, 0, 1, 0, Bytes(128, 0x77)}}).Build();
    sector.erase(sector.begin(), sector.begin() + kImageHeaderSize);
    {
        std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
        auto put = [&out](std::int64_t offset, const Bytes& bytes) {
            out.seekp(offset);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        };
        put(0, first);
        put(kFarBase, far);
        put(std::int64_t{kFarBase} + 0x800, sector);
        put(std::int64_t{kFarBase} + 0x1000, sector);
        ASSERT_TRUE(out.good());
    }
    ASSERT_TRUE(image.Open(Path().c_str()));
    ASSERT_TRUE(image.SelectImage(1));
    EXPECT_EQ(Read(0, 0, 0, 1, 0), 128);
    EXPECT_EQ(Read(1, 0, 0, 1, 0), 0);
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

}  // namespace
