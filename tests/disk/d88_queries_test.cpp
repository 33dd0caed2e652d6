#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/d88_image.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"

namespace {

class D88QueriesTest : public ::testing::Test {
  protected:
    // Uses the same path on every call, so a second call in a test replaces the disk of the first.
    // Opening selects nothing: SelectImage must follow before tracks can be read.
    bool OpenBytes(const Bytes& bytes) {
        WriteFile(dir / "disk.d88", bytes);
        return image.Open((dir / "disk.d88").c_str());
    }
    // The no-selection answers: -1 where 0 would be a real value, and an empty name rather than a
    // null pointer.
    void ExpectNothingSelected() {
        EXPECT_EQ(image.GetCurrentImage(), -1);
        EXPECT_EQ(image.GetMediaType(), -1);
        EXPECT_STREQ(image.GetDiskName(), "");
        EXPECT_EQ(image.GetDiskSize(), 0);
    }
    // ReadTrackIds of track 0, returning the IDs listed; bytes gets its result.
    std::vector<SectorId> TrackIds(int len, int* bytes, int track = 0) {
        // len counts bytes, not IDs, and must stay within the 256 bytes of these 64 entries. The
        // 0xEE filling keeps an entry that was never written from passing for a real ID.
        std::vector<SectorId> ids(64, SectorId{0xEE, 0xEE, 0xEE, 0xEE});
        *bytes = image.ReadTrackIds(track, ids.data(), len);
        // Four bytes make one ID, so a result of 20 leaves five entries; zero or a negative result
        // leaves none.
        ids.resize(static_cast<std::size_t>(*bytes > 0 ? *bytes / 4 : 0));
        return ids;
    }

    // Declared before image, so it is destroyed after it: the reader is gone before the scratch
    // directory is.
    ScratchDir dir;
    D88Image image;
};

// Keeps the listing order and repeats, so a comparison also checks the order of the sectors.
std::vector<int> Records(const std::vector<SectorId>& ids) {
    std::vector<int> records;
    for (const SectorId& id : ids)
        records.push_back(id.r);
    return records;
}

TEST_F(D88QueriesTest, NewReaderHasNothing) {
    EXPECT_EQ(image.GetImageCount(), 0);
    ExpectNothingSelected();
}

TEST_F(D88QueriesTest, SelectionIsReported) {
    Bytes first = D88Builder("FIRST", 0x00).Build();
    Bytes second = D88Builder("SECOND", 0x20).Build();
    ASSERT_TRUE(OpenBytes(Join({first, second})));
    EXPECT_EQ(image.GetImageCount(), 2);
    ExpectNothingSelected();

    ASSERT_TRUE(image.SelectImage(1));
    EXPECT_EQ(image.GetCurrentImage(), 1);
    EXPECT_EQ(image.GetMediaType(), 32);
    EXPECT_STREQ(image.GetDiskName(), "SECOND");
    EXPECT_EQ(image.GetDiskSize(), kImageHeaderSize);

    // An index out of range does not leave image 1 selected; the file stays open, as the unchanged
    // count shows.
    EXPECT_FALSE(image.SelectImage(5));
    ExpectNothingSelected();
    EXPECT_EQ(image.GetImageCount(), 2);

    ASSERT_TRUE(image.SelectImage(0));
    // Opening null succeeds and closes the file. Image 0 is selected just before so that there is
    // a selection to lose.
    EXPECT_TRUE(image.Open(nullptr));
    EXPECT_EQ(image.GetImageCount(), 0);
    ExpectNothingSelected();
}

TEST_F(D88QueriesTest, NameAndMediaTypeAreTakenAsStored) {
    Bytes disk = D88Builder().Build();
    // The 17th character, Z, lands just past the 16 name bytes and must not show up in the name.
    std::memcpy(disk.data(), "0123456789ABCDEFZ", 17);  // no NUL in the first 16
    // Must come back as 255: read as a signed char it would be -1, the answer for no selection.
    disk[kMediaTypeOffset] = 0xFF;
    ASSERT_TRUE(OpenBytes(disk));
    ASSERT_TRUE(image.SelectImage(0));
    EXPECT_STREQ(image.GetDiskName(), "0123456789ABCDEF");
    EXPECT_EQ(image.GetMediaType(), 255);

    // The length is given because the literal has a NUL inside. C and D are stored behind it, and
    // the name must end before them.
    std::memcpy(disk.data(), "AB\0CD", 5);
    ASSERT_TRUE(OpenBytes(disk));
    ASSERT_TRUE(image.SelectImage(0));
    EXPECT_STREQ(image.GetDiskName(), "AB");
}

TEST_F(D88QueriesTest, TrackIdsFitTheBuffer) {
    ASSERT_TRUE(OpenBytes(StandardDisk(2).Build()));
    ASSERT_TRUE(image.SelectImage(0));
    struct Case {
        int len;
        int bytes;
    };
    // A track of five sectors has 20 bytes of IDs. Only whole IDs are written: 6 bytes take one ID
    // and give 4, 3 bytes take none, and a negative length counts as no room.
    for (const Case& c :
         {Case{64, 20}, Case{8, 8}, Case{6, 4}, Case{3, 0}, Case{0, 0}, Case{-4, 0}}) {
        int bytes = 0;
        std::vector<SectorId> ids = TrackIds(c.len, &bytes, 1);
        EXPECT_EQ(bytes, c.bytes) << c.len;
        if (bytes > 0) {
            EXPECT_EQ(ids[0].c, 0);
            EXPECT_EQ(ids[0].h, 1);
            EXPECT_EQ(ids[0].r, 1);
            EXPECT_EQ(ids[0].n, 3);
        }
    }
    int bytes = 0;
    EXPECT_EQ(Records(TrackIds(64, &bytes, 1)), (std::vector<int>{1, 2, 3, 4, 5}));
    // Track 2 has a table entry but no sectors on this two-track disk; 164 and -1 lie outside the
    // table.
    for (int track : {2, 164, -1})
        EXPECT_EQ(TrackIds(64, &bytes, track).size(), 0u) << track;
}

TEST_F(D88QueriesTest, DamagedTracksEndWithinTheBuffer) {
    // Twenty sectors that each state a sector_count of 0, more than the 40-byte buffer below can
    // take. ReadTrackIds goes on past such a count, where ReadTrackSectors stops at it.
    std::vector<TestSector> countZero;
    for (int r = 1; r <= 20; ++r)
        countZero.push_back({0, 0, r, 1, Bytes(8, 0), 0});
    std::vector<TestSector> cutShort = {DiskSector(0, 1), DiskSector(0, 2), DiskSector(0, 3)};
    Bytes cut = D88Builder().AddTrack(0, cutShort).Build();
    // Takes off the last sector's 1024 data bytes and half of its 16-byte header. Its ID bytes are
    // still in the file, but a header that is not whole is not listed.
    cut.resize(cut.size() - 1024 - 8);  // inside the third header

    int bytes = 0;
    ASSERT_TRUE(OpenBytes(D88Builder().AddTrack(0, countZero).Build()));
    ASSERT_TRUE(image.SelectImage(0));
    EXPECT_EQ(TrackIds(40, &bytes).size(), 10u)
        << "sector_count 0: listed until the buffer is full";

    ASSERT_TRUE(OpenBytes(cut));
    ASSERT_TRUE(image.SelectImage(0));
    EXPECT_EQ(Records(TrackIds(64, &bytes)), (std::vector<int>{1, 2}));
}

// ReadTrackSectors promises, for every sector it lists, what ReadSector says.
TEST_F(D88QueriesTest, TrackSectorSizesAgreeWithReadSector) {
    const std::vector<std::vector<TestSector>> tracks = {
        {DiskSector(0, 1), DiskSector(0, 2, 512), DiskSector(0, 3, 0)},
        {{0, 0, 1, 3, Bytes(100, 1)}, {0, 0, 1, 3, Bytes(200, 2)}},  // the first ID wins
        {{0, 0, 1, 3, Bytes(100, 1), 5},
         {0, 0, 2, 3, Bytes(10, 2), 0},
         {0, 0, 3, 3, Bytes(5, 3), 5},
         {0, 0, 1, 3, Bytes(7, 4), 5}},        // nothing is found past a sector_count of 0
        {DiskSector(0, 1), DiskSector(0, 2)},  // cut inside the last data, below
    };
    // The walk ends at the header whose sector_count is 0, as a read does.
    const int listed[] = {3, 2, 2, 2};
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        SCOPED_TRACE(t);
        Bytes disk = D88Builder().AddTrack(0, tracks[t]).Build();
        // Leaves 24 of the last sector's 1024 data bytes. Its header is whole, so it is still
        // listed.
        if (t == 3) disk.resize(disk.size() - 1000);
        ASSERT_TRUE(OpenBytes(disk));
        ASSERT_TRUE(image.SelectImage(0));
        SectorInfo sectors[8];
        int count = image.ReadTrackSectors(0, sectors, 8);
        ASSERT_EQ(count, listed[t]);
        // Static to keep 64 KB off the stack. 65535 is the most a 16-bit data size can state, so
        // the buffer never shortens a read.
        static unsigned char data[65535];
        for (int i = 0; i < count; ++i) {
            const SectorId& id = sectors[i].id;
            // In the second track both entries have the same ID, so both must give the size of the
            // first copy, though the second holds 200 bytes of its own.
            EXPECT_EQ(sectors[i].readSize,
                      image.ReadSector(0, id.c, id.h, id.r, id.n, data, sizeof data))
                << "sector " << i;
        }
    }
}

TEST_F(D88QueriesTest, ImageFacts) {
    EXPECT_EQ(image.GetWriteProtect(), -1);
    EXPECT_EQ(image.GetTableEntries(), 0);
    EXPECT_EQ(image.GetFileLength(), -1);
    Bytes first = D88Builder("WP").SetWriteProtect(0x10).Build();
    Bytes second = D88Builder("OLD", 0, kShortTableTracks).AddTrack(0, {DiskSector(0, 1)}).Build();
    // Five bytes are too few for an image header: they count in the file length but make no third
    // image.
    ASSERT_TRUE(OpenBytes(Join({first, second, Bytes(5, 0)})));
    EXPECT_EQ(image.GetFileLength(), kImageHeaderSize + static_cast<int>(second.size()) + 5);
    EXPECT_EQ(image.GetImageOffset(1), kImageHeaderSize);
    EXPECT_EQ(image.GetImageOffset(2), -1);
    EXPECT_EQ(image.GetImageOffset(-1), -1);

    ASSERT_TRUE(image.SelectImage(0));
    EXPECT_EQ(image.GetWriteProtect(), 0x10);
    EXPECT_EQ(image.GetTableEntries(), kMaxTracks);
    ASSERT_TRUE(image.SelectImage(1));
    EXPECT_EQ(image.GetWriteProtect(), 0);
    EXPECT_EQ(image.GetTableEntries(), kShortTableTracks);
    EXPECT_FALSE(image.SelectImage(2));
    EXPECT_EQ(image.GetWriteProtect(), -1);
    EXPECT_EQ(image.GetTableEntries(), 0);
}

// Table entries that cannot be tracks name none, for every reader operation:
// each case puts a sector that a read would find where the entry points.
TEST_F(D88QueriesTest, TableEntriesThatCannotBeTracks) {
    const TestSector kTarget{9, 9, 9, 0, Bytes(128, 0x99)};
    // Builds a disk with just the target and drops the image header, which leaves the sector
    // header and its 128 data bytes.
    auto sectorBytes = [&kTarget] {
        Bytes bytes = D88Builder().AddTrack(0, {kTarget}).Build();
        return Bytes(bytes.begin() + kImageHeaderSize, bytes.end());
    };
    // Entry 100 points inside the header, at a sector written over the table.
    Bytes insideHeader = D88Builder().AddTrack(1, {DiskSector(1, 1)}).Build();
    Bytes target = sectorBytes();
    // The 144 bytes fill 0x100 to 0x18F, over unused table entries; entries 1 and 100 lie outside
    // that range.
    std::copy(target.begin(), target.end(), insideHeader.begin() + 0x100);
    PutLE32(insideHeader, kTrackTableOffset + 4 * 100, 0x100);
    PutLE32(insideHeader, kTrackTableOffset + 4 * 1, kImageHeaderSize);

    // Entry 160 of a 160-entry table is track 0's first header, (0, 0, 1, 0),
    // which reads as 0x10000: where the target sector lies.
    D88Builder oldWriter("OLD", 0, kShortTableTracks);
    oldWriter.AddTrack(0, {{0, 0, 1, 0, Bytes(128, 0x01)}});
    // Pads the image to exactly 0x10000 bytes, so track 1 starts there. Its own entry then holds
    // the same offset that entry 160 seems to hold.
    oldWriter.AddBytes(Bytes(static_cast<std::size_t>(0x10000 - oldWriter.Size()), 0));
    oldWriter.AddTrack(1, {kTarget});

    struct Case {
        const char* what;
        Bytes disk;
        int track;
        SectorId id;  // of the sector the entry points at
        bool named;
    };
    // Each refused entry is paired with an accepted one on the same disk, so a reader that refused
    // everything would fail too.
    const Case cases[] = {
        {"below 0x2A0", insideHeader, 100, {9, 9, 9, 0}, false},
        {"a sound track beside it", insideHeader, 1, {0, 1, 1, 3}, true},
        {"past a 160-entry table", oldWriter.Build(), 160, {9, 9, 9, 0}, false},
        {"a track of that table", oldWriter.Build(), 1, {9, 9, 9, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(OpenBytes(c.disk));
        ASSERT_TRUE(image.SelectImage(0));
        unsigned char data[128];
        SectorInfo sectors[4];
        SectorId ids[4];
        // The 128-byte buffer makes both kinds of sector give 128: the target is that long, and
        // the 1024-byte sector of the sound track is cut to it.
        EXPECT_EQ(image.ReadSector(c.track, c.id.c, c.id.h, c.id.r, c.id.n, data, sizeof data),
                  c.named ? 128 : 0);
        EXPECT_EQ(image.GetTrackOffset(c.track) != 0, c.named);
        EXPECT_EQ(image.ReadTrackSectors(c.track, sectors, 4), c.named ? 1 : 0);
        EXPECT_EQ(image.ReadTrackIds(c.track, ids, sizeof ids), c.named ? 4 : 0);
    }
}

// The listing is the walk a read makes, and says where it leaves its track:
// at the start of another track it ends and names it; past the next track's
// start, or with data past the image's end, a sector is beyond.
TEST_F(D88QueriesTest, ListingFollowsTheReadWalk) {
    D88Builder disk;
    // Both sectors claim a sector_count of 9 where the track has two, so the count does not end
    // the walk; the start of track 1 has to.
    disk.AddTrack(0, {{0, 0, 1, 3, Bytes(64, 0), 9}, {0, 0, 2, 3, Bytes(64, 0), 9}});
    disk.AddTrack(1, {{0, 1, 1, 3, Bytes(64, 0), 9}});
    // Track 5 repeats track 1's offset: the walk runs into the lower one.
    disk.SetTrackOffset(5, kImageHeaderSize + 2 * (kSectorHeaderSize + 64));
    disk.SetTrackOffset(2, disk.Size());  // the end-of-disk entry of an unused track
    // The name must stay at four letters or fewer: its bytes 4 and 5 are read as the sector_count,
    // which has to be 0 here.
    Bytes next = D88Builder("NEXT").AddTrack(0, {DiskSector(0, 1)}).Build();
    ASSERT_TRUE(OpenBytes(Join({disk.Build(), next})));
    ASSERT_TRUE(image.SelectImage(0));
    SectorInfo sectors[8];
    int into = 0;
    EXPECT_EQ(image.ReadTrackSectors(0, sectors, 8, &into), 2);
    // Tracks 1 and 5 share this offset, and the lower number is the one named.
    EXPECT_EQ(into, 1);
    EXPECT_FALSE(sectors[1].beyond);
    // Track 1 walks on into the next image, whose header reads as a sector
    // header with a sector_count of 0.
    ASSERT_EQ(image.ReadTrackSectors(1, sectors, 8, &into), 2);
    EXPECT_EQ(into, -1);
    EXPECT_FALSE(sectors[0].beyond);
    EXPECT_TRUE(sectors[1].beyond);
    EXPECT_EQ(sectors[1].dataOffset, disk.Size() + kSectorHeaderSize);
    // The entry is not zero, so the track has an offset, yet the one sector found there belongs to
    // the next image.
    EXPECT_NE(image.GetTrackOffset(2), 0);
    ASSERT_EQ(image.ReadTrackSectors(2, sectors, 8, &into), 1);
    EXPECT_TRUE(sectors[0].beyond);

    // A stray entry into track 9: track 9 lists up to it, and track 100 the
    // rest of track 9, then walks into track 10.
    D88Builder stray = StandardDisk(12);
    // Skips 9 tracks of 5 sectors and 2 more, 47 sectors of 1040 bytes, to reach the third sector
    // of track 9.
    std::int32_t strayStart = kImageHeaderSize + (9 * 5 + 2) * (kSectorHeaderSize + 1024);
    stray.SetTrackOffset(100, strayStart);
    ASSERT_TRUE(OpenBytes(stray.Build()));
    ASSERT_TRUE(image.SelectImage(0));
    EXPECT_EQ(image.ReadTrackSectors(9, sectors, 8, &into), 2);
    EXPECT_EQ(into, 100);
    ASSERT_EQ(image.ReadTrackSectors(100, sectors, 8, &into), 3);
    EXPECT_EQ(into, 10);
    EXPECT_EQ(sectors[0].id.r, 3);
    EXPECT_EQ(sectors[0].dataOffset, strayStart + kSectorHeaderSize);

    // A walk that passes the next track's start without landing on it.
    D88Builder misaligned;
    misaligned.AddTrack(0, {{0, 0, 1, 3, Bytes(64, 0), 3}, {0, 0, 2, 3, Bytes(64, 0), 3}});
    // Lies 24 bytes into the first sector, inside its data. The second sector starts at 80, past
    // it, so it is beyond, and no track is named because the walk never stood on that offset.
    misaligned.SetTrackOffset(1, kImageHeaderSize + kSectorHeaderSize + 8);
    ASSERT_TRUE(OpenBytes(misaligned.Build()));
    ASSERT_TRUE(image.SelectImage(0));
    ASSERT_EQ(image.ReadTrackSectors(0, sectors, 8, &into), 2);
    EXPECT_EQ(into, -1);
    EXPECT_FALSE(sectors[0].beyond);
    EXPECT_TRUE(sectors[1].beyond);

    // Data that runs one byte past disk_size.
    D88Builder pastEnd;
    pastEnd.AddTrack(0, {{0, 0, 1, 3, Bytes(64, 0)}, {0, 0, 2, 3, Bytes(64, 0)}});
    // Lowers only the stated size: the file still has the last byte, so it is disk_size that puts
    // the sector beyond.
    pastEnd.SetDiskSize(pastEnd.Size() - 1);
    ASSERT_TRUE(OpenBytes(pastEnd.Build()));
    ASSERT_TRUE(image.SelectImage(0));
    ASSERT_EQ(image.ReadTrackSectors(0, sectors, 8, &into), 2);
    EXPECT_FALSE(sectors[0].beyond);
    EXPECT_TRUE(sectors[1].beyond);
}

// A second copy is one of the same whole ID, whatever its number: 65 is
// not 1, nor 129, and sector 200 twice is repeated.
TEST_F(D88QueriesTest, RepeatsAreFoundAtEveryNumber) {
    const int numbers[] = {65, 129, 65, 1, 200, 136, 200, 255, 191, 255};
    const bool repeated[] = {false, false, true, false, false, false, true, false, false, true};
    std::vector<TestSector> sectors;
    for (int r : numbers)
        sectors.push_back({0, 0, r, 1, Bytes(256, static_cast<unsigned char>(r))});
    sectors[2].data.resize(10);
    ASSERT_TRUE(OpenBytes(D88Builder().AddTrack(0, sectors).Build()));
    ASSERT_TRUE(image.SelectImage(0));
    SectorInfo listed[16];
    ASSERT_EQ(image.ReadTrackSectors(0, listed, 16), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("sector " + std::to_string(i) + ", number " + std::to_string(numbers[i]));
        EXPECT_EQ(listed[i].repeated, repeated[i]);
    }
    EXPECT_EQ(listed[2].readSize, 256) << "a read gets the first copy";
}

TEST_F(D88QueriesTest, ListingGivesEveryHeaderField) {
    Bytes disk = D88Builder()
                     .AddTrack(0, {WithDensity(WithStatus({1, 2, 3, 1, Bytes(256, 0)}, 0xB0), 0x40),
                                   Deleted({1, 2, 4, 1, Bytes(300, 0), 7}),
                                   {1, 2, 3, 1, Bytes(10, 0)}})
                     .Build();
    // The first sector takes 16 header bytes and 256 data bytes, so the second header starts 272
    // bytes after the image header.
    const std::size_t second = kImageHeaderSize + kSectorHeaderSize + 256;
    for (int i = 0; i < kSectorReservedSize; ++i)
        disk[second + kSectorReservedOffset + i] = static_cast<unsigned char>(0xA1 + i);
    ASSERT_TRUE(OpenBytes(disk));
    ASSERT_TRUE(image.SelectImage(0));
    SectorInfo sectors[4];
    ASSERT_EQ(image.ReadTrackSectors(0, sectors, 4), 3);

    const SectorInfo& bad = sectors[0];
    EXPECT_EQ((std::vector<int>{bad.id.c, bad.id.h, bad.id.r, bad.id.n}),
              (std::vector<int>{1, 2, 3, 1}));
    // The builder fills in the track's real count, three, where a sector gives none; the second
    // sector gives 7.
    EXPECT_EQ(bad.sectorCount, 3);
    EXPECT_EQ(bad.status, 0xB0);
    EXPECT_EQ(bad.density, 0x40);
    EXPECT_EQ(bad.deletedMark, 0);
    EXPECT_EQ(bad.dataSize, 256);
    EXPECT_FALSE(bad.repeated);

    const SectorInfo& deleted = sectors[1];
    EXPECT_EQ(deleted.deletedMark, 0x10);
    EXPECT_EQ(deleted.sectorCount, 7);
    EXPECT_EQ(deleted.status, 0);
    EXPECT_EQ(Bytes(deleted.reserved, deleted.reserved + kSectorReservedSize),
              (Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
    // Size code 1 means 256 bytes, but the stored data size of 300 is what a read returns.
    EXPECT_EQ(deleted.readSize, 300);

    const SectorInfo& copy = sectors[2];
    EXPECT_TRUE(copy.repeated);
    EXPECT_EQ(copy.dataSize, 10);
    EXPECT_EQ(copy.readSize, 256) << "a read gets the first copy";
}

}  // namespace
