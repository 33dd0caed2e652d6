// The guard of every writer: a planned sector whose data reaches into any
// byte of a header that some walk reads changes that walk.
#include "model/copy_guard.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "model/dump_pairs.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"

namespace {

// A header a walk reads: an image's (track -1) at offset, or a track's
// sector's, with dataSize bytes of data after it.
struct Walked {
    int image;
    int track;
    std::int64_t offset;
    int dataSize;
};

// Whether the plan changes the walks that read these headers, in this
// order, and the first change.
bool Changes(const std::vector<Walked>& walked, const std::vector<PlannedSector>& planned,
             WalkChange* change) {
    DiskWalks walks(planned);
    const Bytes header(0x2B0);
    for (const Walked& w : walked) {
        if (w.track < 0) {
            walks.TakeImage(w.image, w.offset, header.data(), 0x2B0);
            continue;
        }
        SectorInfo sector{};
        sector.dataOffset = w.offset + kSectorHeaderSize;
        sector.dataSize = w.dataSize;
        walks.TakeTrack(w.image, w.track, &sector, 1);
    }
    return walks.Changed(change);
}

// Image 1's header (a short disk_size put it there) lies inside image 0's
// tracks, at 2000: it is walked bytes, as the sector headers are.
TEST(CopyGuardTest, DataThatReachesAnyByteOfAHeaderChangesItsWalk) {
    const std::vector<Walked> walked = {
        {0, -1, 0, 0}, {0, 3, 1000, 0}, {1, -1, 2000, 0}, {1, 7, 5000, 0}};
    const struct {
        const char* what;
        PlannedSector planned;
        int image;
        int track;  // -1: the image's header
    } cases[] = {
        {"ends just before the header", {900, 100}, -1, 0},
        {"ends on its first byte", {900, 101}, 0, 3},
        {"covers it whole", {990, 40}, 0, 3},
        {"starts on its last byte", {1015, 10}, 0, 3},
        {"starts just after it", {1016, 10}, -1, 0},
        {"over the header of another image's track", {4990, 11}, 1, 7},
        {"over the header of another image", {1900, 200}, 1, -1},
        {"on that header's last byte", {2000 + 0x2AF, 1}, 1, -1},
        {"just after it", {2000 + 0x2B0, 1}, -1, 0},
        {"over the first image's header", {0x20, 4}, 0, -1},
        {"its status cleared in the header, no data over it", {1020, 0, true}, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WalkChange change{};
        const bool changed = Changes(walked, {c.planned, {9000, 10}}, &change);
        EXPECT_EQ(changed, c.image >= 0);
        if (changed) {
            EXPECT_EQ(change.image, c.image);
            EXPECT_EQ(change.track, c.track);
            EXPECT_EQ(change.dataOffset, c.planned.dataOffset);
        }
    }
}

// A walk reads its sectors' data and its image's header too: a planned
// sector that begins inside another walked sector's data (not at its start:
// that is the sector itself, walked again), or lies over an image header to
// the end of its track table, changes that walk or that image.
TEST(CopyGuardTest, DataOverAnotherSectorsDataOrAnImageHeaderChangesAWalk) {
    // 1024 bytes of data from 1016.
    const std::vector<Walked> walked = {{0, -1, 0, 0}, {0, 3, 1000, 1024}, {1, -1, 20000, 0}};
    const struct {
        const char* what;
        PlannedSector planned;
        int image;
        int track;  // -2: nothing changes; -1: an image's header
    } cases[] = {
        {"the sector itself", {1016, 1024}, 0, -2},
        {"inside its data", {1500, 128}, 0, 3},
        {"at its last byte", {2039, 10}, 0, 3},
        {"just after it", {2040, 10}, 0, -2},
        {"its status cleared in the sector's data", {1508, 0, true}, 0, 3},
        {"over the second image's track table", {20000 + 0x2A0, 64}, 1, -1},
        {"just after that", {20000 + 0x2B0, 64}, 0, -2},
        {"a status cleared in the first image's header", {0x100, 0, true}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WalkChange change{};
        const bool changed = Changes(walked, {c.planned}, &change);
        EXPECT_EQ(changed, c.track > -2);
        if (changed) {
            EXPECT_EQ(change.image, c.image);
            EXPECT_EQ(change.track, c.track);
        }
    }
}

// A short disk_size puts the next image inside the last sector's data,
// which is fill to the file's end: the walk reads it as the chain's end. Data
// planned there would make it an image's header.
TEST(CopyGuardTest, DataOverTheFillThatEndsTheChainChangesAWalk) {
    ScratchDir dir;
    const auto disk = [] {
        return DiskOf([](int t, int r) {
            TestSector s = DiskSector(t, r);
            if (t == 59 && r == 5) s.data = Bytes(s.data.size(), 0x1A);
            return s;
        });
    };
    const std::int64_t data = static_cast<std::int64_t>(disk().Build().size()) - 1024;
    // The fill begins so far into the sector's data; one shorter than an
    // image's header ends the chain whatever it holds.
    for (const int into : {24, 1024 - 688, 1024 - 687}) {
        SCOPED_TRACE(into);
        const auto size = static_cast<std::int32_t>(data) + into;
        WriteFile(dir / "disk.d88", disk().SetDiskSize(size).Build());
        const auto reader = std::make_unique<D88Image>();
        ASSERT_TRUE(reader->Open((dir / "disk.d88").c_str()));
        DiskWalks walks({PlannedSector{data, 1024}});
        WalkDisk(*reader, &walks);
        ASSERT_EQ(reader->GetFillLength(), 1024 - into);
        WalkChange change{};
        ASSERT_EQ(walks.Changed(&change), 1024 - into >= 688);
        if (1024 - into < 688) continue;
        EXPECT_EQ(change.image, 1);
        EXPECT_EQ(change.track, -1);
        EXPECT_EQ(change.dataOffset, data);
    }
}

// The first walk a plan changes is the one told, in the order of the walk:
// image by image, each image's header before its tracks, whatever the order
// of the planned sectors or of the file. Image 1's header lies at 2000, inside
// image 0's tracks; its track 7 at 800, before them.
TEST(CopyGuardTest, TheFirstWalkChangedIsTold) {
    const std::vector<Walked> walked = {
        {0, -1, 0, 0}, {0, 3, 1000, 0}, {0, 4, 3000, 0}, {1, -1, 2000, 0}, {1, 7, 800, 0}};
    const struct {
        const char* what;
        std::vector<PlannedSector> planned;
        int image;
        int track;
    } cases[] = {
        {"a track's header, then its image's", {{1000, 4}, {0x20, 4}}, 0, -1},
        {"a later track's, then an earlier one's", {{3000, 4}, {1000, 4}}, 0, 3},
        {"an image's header after the tracks before it", {{2000, 4}, {3000, 4}}, 0, 4},
        {"a track lying first in the file, after its image", {{800, 4}, {2000, 4}}, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WalkChange change{};
        ASSERT_TRUE(Changes(walked, c.planned, &change));
        EXPECT_EQ(change.image, c.image);
        EXPECT_EQ(change.track, c.track);
    }
}

// Whether a copy holding bytes keeps the walks the plan made of the
// original, at path.
bool Keeps(const ScratchDir& dir, const std::vector<PlannedSector>& planned, const Bytes& copy) {
    const auto reader = std::make_unique<D88Image>();
    EXPECT_TRUE(reader->Open((dir / "original.d88").c_str()));
    DiskWalks walks(planned);
    WalkDisk(*reader, &walks);
    reader->Open(nullptr);
    WriteFile(dir / "copy.d88", copy);
    ReadErrors errors;
    const bool kept = KeepsTheWalks(walks, (dir / "copy.d88").c_str(), &errors);
    EXPECT_EQ(errors.copy, 0);
    return kept;
}

// A copy is checked, walked again, against the walks the plan made of the
// original, of which no more than a digest was kept: the same image
// headers, the same headers at the same places, the same length, and the
// same status but where a sector is planned.
TEST(CopyGuardTest, ACopyKeepsEveryWalkButThePlannedSectors) {
    ScratchDir dir;
    // deletedOn: the track whose first sector is marked deleted.
    const auto disk = [](int status, int deletedOn = 1) {
        return DiskOf([status, deletedOn](int t, int r) {
                   if (t == 9 && r == 2) return WithStatus(DiskSector(t, r), status);
                   return t == deletedOn && r == 1 ? Deleted(DiskSector(t, r)) : DiskSector(t, r);
               })
            .Build();
    };
    WriteFile(dir / "original.d88", disk(0xB0));
    const auto reader = std::make_unique<D88Image>();
    ASSERT_TRUE(reader->Open((dir / "original.d88").c_str()));
    ASSERT_TRUE(reader->SelectImage(0));
    std::vector<SectorInfo> sectors(kMaxListedSectors);
    std::int64_t data = 0;
    for (int i = 0, count = ListDumpTrack(*reader, 9, sectors.data()); i < count; ++i) {
        if (sectors[i].id.r == 2) data = sectors[i].dataOffset;
    }
    reader->Open(nullptr);
    ASSERT_GT(data, 0);
    const auto changed = [&](std::size_t at) {
        Bytes bytes = disk(0xB0);
        bytes[at] ^= 1;
        return bytes;
    };
    const auto header = static_cast<std::size_t>(data) - 16;
    Bytes cut = disk(0xB0);
    cut.pop_back();
    const struct {
        const char* what;
        Bytes copy;
        bool planned;
        bool same;
    } cases[] = {
        {"the same", disk(0xB0), false, true},
        {"the planned sector's status cleared", disk(0), true, true},
        {"the planned sector's data changed", changed(header + 16), true, true},
        {"an unplanned sector's status cleared", disk(0), false, false},
        {"a header's data_size changed", changed(header + 14), true, false},
        {"a header's reserved byte changed", changed(header + 9), true, false},
        {"a deleted mark moved to a header 8 tracks on", disk(0xB0, 9), false, false},
        {"a deleted mark moved to a header 16 tracks on", disk(0xB0, 17), false, false},
        {"a track table entry changed", changed(0x20 + 4 * 9), true, false},
        {"a track's first header moved", changed(0x20 + 4 * 10), true, false},
        {"the disk size changed", changed(0x1C), false, false},
        {"an image more", Join({disk(0xB0), disk(0xB0)}), false, false},
        {"a byte short", cut, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PlannedSector> planned;
        if (c.planned) planned.push_back(PlannedSector{data, 1024});
        EXPECT_EQ(Keeps(dir, planned, c.copy), c.same);
    }
}

}  // namespace

bool Accept(const char* /*path*/, void* context, ReadErrors* /*errors*/) {
    ++*static_cast<int*>(context);
    return true;
}

// Every writer's copy is finished with the same checks: the walks kept, the
// whole file, and only then the writer's own. A copy made from a FILE one
// byte shorter than the one walked is refused before that check is asked.
TEST(CopyGuardTest, EveryWritersCopyKeepsTheWalksBeforeItsOwnCheck) {
    ScratchDir dir;
    const Bytes disk = DiskOf([](int t, int r) { return DiskSector(t, r); }).Build();
    WriteFile(dir / "disk.d88", disk);
    const auto reader = std::make_unique<D88Image>();
    ASSERT_TRUE(reader->Open((dir / "disk.d88").c_str()));
    DiskWalks walks;
    WalkDisk(*reader, &walks);
    reader->Open(nullptr);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(cut);
        WriteFile(dir / "in.d88", Bytes(disk.begin(), disk.end() - static_cast<long>(cut)));
        CopySession session;
        ASSERT_EQ(BeginCopy("d88put", (dir / "in.d88").c_str(), (dir / "out.d88").c_str(), false,
                            &session)
                      .failure,
                  CopyFailure::kNone);
        StreamedCopy copy;
        ASSERT_EQ(copy.Start(&session).failure, CopyFailure::kNone);
        int asked = 0;
        const CopyResult result = FinishKeepingWalks(&copy, walks, Accept, &asked);
        EXPECT_EQ(result.failure, cut == 0 ? CopyFailure::kNone : CopyFailure::kInputChanged);
        EXPECT_EQ(asked, cut == 0 ? 1 : 0);
    }
}

// The walks every writer plans by read a file of several images front to
// back, each byte once: each image's header as the walk reaches it, not all
// of them first (on a cold file, a read of its own each).
TEST(CopyGuardTest, TheWalksOfEveryImageReadTheFileOnce) {
    ScratchDir dir;
    const Bytes image = DiskOf([](int t, int r) { return DiskSector(t, r); }).Build();
    WriteFile(dir / "disk.d88", Join({image, image, image, image}));
    struct Read {
        std::int64_t position;
        int size;
    };
    std::vector<Read> reads;
    const auto reader = std::make_unique<D88Image>();
    reader->SetReadTap(
        ReadTap{[](void* context, std::int64_t position, const unsigned char* /*bytes*/, int size) {
                    static_cast<std::vector<Read>*>(context)->push_back(Read{position, size});
                },
                &reads});
    ASSERT_TRUE(reader->Open((dir / "disk.d88").c_str(), ImageIndexing::kAsReached));
    DiskWalks walks;
    WalkDisk(*reader, &walks);
    std::int64_t end = 0;
    for (const Read& read : reads) {
        EXPECT_EQ(read.position, end) << "a read out of file order";
        end = read.position + read.size;
    }
    EXPECT_EQ(end, static_cast<std::int64_t>(4 * image.size()));
}
