// The guard of every writer: a planned sector whose data reaches into any
// byte of a header that some walk reads changes that walk.
#include "model/copy_guard.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"

namespace {

TEST(CopyGuardTest, DataThatReachesAnyByteOfAHeaderChangesItsWalk) {
    const WalkHeaders headers = {{0, 3, 1000, {}}, {1, 7, 5000, {}}};
    const struct {
        const char* what;
        PlannedSector planned;
        int track;  // -1: no walk changes
    } cases[] = {
        {"ends just before the header", {900, 100}, -1},
        {"ends on its first byte", {900, 101}, 3},
        {"covers it whole", {990, 40}, 3},
        {"starts on its last byte", {1015, 10}, 3},
        {"starts just after it", {1016, 10}, -1},
        {"over the header of another image", {4990, 11}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WalkChange change{};
        const bool changed = FindWalkChange(headers, {{1, 1}, c.planned, {9000, 10}}, &change);
        EXPECT_EQ(changed, c.track >= 0);
        if (changed) {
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
    DiskWalks walks;
    walks.images = {{0, Bytes(0x2B0), 0}, {20000, Bytes(0x2B0), 1}};
    WalkHeader sector{0, 3, 1000, {}};
    sector.bytes[kSectorDataSizeOffset + 1] = 4;  // 1024 bytes from 1016
    walks.headers = {sector};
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
        const bool changed = FindWalkChange(walks, {c.planned}, &change);
        EXPECT_EQ(changed, c.track > -2);
        if (changed) {
            EXPECT_EQ(change.image, c.image);
            EXPECT_EQ(change.track, c.track);
        }
    }
}

// Whether the blocks of a copy, fed as written, keep the walks.
bool Keeps(const DiskWalks& walks, const std::vector<PlannedSector>& planned, const Bytes& copy,
           int blockSize) {
    WalkKeeper keeper(walks, planned);
    for (std::size_t at = 0; at < copy.size(); at += static_cast<std::size_t>(blockSize)) {
        const int size =
            static_cast<int>(std::min(copy.size() - at, static_cast<std::size_t>(blockSize)));
        if (!keeper.Keeps(static_cast<std::int64_t>(at), copy.data() + at, size)) return false;
    }
    return keeper.KeptAll();
}

// A copy is checked, as it is written, against the walks the plan made of
// the original, and neither is read again: the same image headers, the same
// headers at the same places, the same length, and the same status but
// where a sector is planned. Blocks of 7 bytes cut across every header.
TEST(CopyGuardTest, ACopyKeepsEveryWalkButThePlannedSectors) {
    ScratchDir dir;
    const auto disk = [](int status) {
        return DiskOf([status](int t, int r) {
                   return t == 9 && r == 2 ? WithStatus(DiskSector(t, r), status)
                                           : DiskSector(t, r);
               })
            .Build();
    };
    WriteFile(dir / "original.d88", disk(0xB0));
    const auto reader = std::make_unique<D88Image>();
    ASSERT_TRUE(reader->Open((dir / "original.d88").c_str()));
    DiskWalks walks;
    WalkDisk(*reader, &walks);
    reader->Open(nullptr);
    std::int64_t data = 0;
    for (const WalkHeader& header : walks.headers) {
        if (header.track == 9 && header.bytes[kSectorRecordOffset] == 2) data = header.offset + 16;
    }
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
        {"a track table entry changed", changed(0x20 + 4 * 9), true, false},
        {"the disk size changed", changed(0x1C), false, false},
        {"an image more", Join({disk(0xB0), disk(0xB0)}), false, false},
        {"a byte short", cut, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PlannedSector> planned;
        if (c.planned) planned.push_back(PlannedSector{data, 1024});
        EXPECT_EQ(Keeps(walks, planned, c.copy, 7), c.same);
        EXPECT_EQ(Keeps(walks, planned, c.copy, 1 << 16), c.same);
    }
}

}  // namespace
