// The verdict on a copy of a sector: one row per kind of copy a dump holds,
// and the walk that gives each copy its own verdict.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/d88_image.h"
#include "disk/judge_sector.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"

namespace {

// A sector of ID 1,0,1,3 (1024 bytes) that holds held of its dataSize bytes.
SectorInfo Copy(int status, int deleted, int dataSize, int held) {
    // Fields not set below, such as repeated and beyond, start from their defaults, and Marked
    // sets those two where a row needs them.
    SectorInfo sector{};
    sector.id = SectorId{1, 0, 1, 3};
    // This equals the count the table's loop passes to JudgeSector, so kFlagCount stays clear in
    // those rows.
    sector.sectorCount = 5;
    sector.status = status;
    sector.deletedMark = deleted;
    sector.dataSize = dataSize;
    sector.heldSize = held;
    return sector;
}

// Works on its own copy of the sector, so it can wrap a call of Copy inside a table row.
SectorInfo Marked(SectorInfo sector, bool repeated, bool beyond) {
    sector.repeated = repeated;
    sector.beyond = beyond;
    return sector;
}

TEST(SectorVerdictTest, EachKindOfCopy) {
    struct Case {
        const char* what;
        SectorInfo sector;
        SectorState state;
        bool damaged;
        bool deletedData;
        bool isShort;
        bool good;
        unsigned flags;
    };
    // The state names one finding, while the flags and booleans keep them all: damage outranks
    // deletion, deletion outranks shortness, and a repeat outranks beyond. A copy is good unless
    // it is damaged or short, so a deleted or repeated one can still be good. Size code 3 stands
    // for 128 << 3 = 1024 bytes. A copy is short if it holds less than that or less than its own
    // dataSize: 1500 of 2048 is short although it exceeds 1024.
    const Case cases[] = {
        {"sound", Copy(0, 0, 1024, 1024), SectorState::kOk, false, false, false, true, 0},
        {"data CRC error", Copy(0xB0, 0, 1024, 1024), SectorState::kBad, true, false, false, false,
         kFlagStatus},
        {"deleted data read normally", Copy(0x10, 1, 1024, 1024), SectorState::kDeleted, false,
         true, false, true, kFlagStatus | kFlagDeleted},
        {"status 0x10 without the mark", Copy(0x10, 0, 1024, 1024), SectorState::kDeleted, false,
         true, false, true, kFlagStatus},
        {"a deleted mark", Copy(0, 1, 1024, 1024), SectorState::kDeleted, false, true, false, true,
         kFlagDeleted},
        {"damaged deleted data", Copy(0xB0, 1, 1024, 1024), SectorState::kBad, true, true, false,
         false, kFlagStatus | kFlagDeleted},
        {"deleted and short", Copy(0, 1, 512, 512), SectorState::kDeleted, false, true, true, false,
         kFlagDeleted | kFlagShort},
        {"short for its size code", Copy(0, 0, 512, 512), SectorState::kShort, false, false, true,
         false, kFlagShort},
        {"cut by the end of the file", Copy(0, 0, 1024, 700), SectorState::kShort, false, false,
         true, false, kFlagShort},
        {"longer than its size code, cut short", Copy(0, 0, 2048, 1500), SectorState::kShort, false,
         false, true, false, kFlagShort},
        {"longer than its size code, whole", Copy(0, 0, 2048, 2048), SectorState::kOk, false, false,
         false, true, 0},
        {"a repeat that holds its own", Marked(Copy(0, 0, 1024, 1024), true, false),
         SectorState::kRepeat, false, false, false, true, kFlagRepeated},
        {"repeat before beyond", Marked(Copy(0, 0, 1024, 1024), true, true), SectorState::kRepeat,
         false, false, false, true, kFlagRepeated | kFlagBeyond},
        {"beyond", Marked(Copy(0, 0, 1024, 1024), false, true), SectorState::kBeyond, false, false,
         false, true, kFlagBeyond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument is the number of sectors to compare with the count in the sector's
        // own header.
        const SectorVerdict verdict = JudgeSector(c.sector, 5);
        EXPECT_EQ(verdict.state, c.state);
        EXPECT_EQ(verdict.damaged, c.damaged);
        EXPECT_EQ(verdict.deletedData, c.deletedData);
        EXPECT_EQ(verdict.isShort, c.isShort);
        EXPECT_EQ(verdict.good, c.good);
        EXPECT_EQ(verdict.flags, c.flags);
    }
    // The sound sector again, but its header says 5 where 9 are given, which raises kFlagCount and
    // nothing else.
    EXPECT_EQ(JudgeSector(Copy(0, 0, 1024, 1024), 9).flags, unsigned{kFlagCount});
}

// Each copy of a repeated ID is judged by the bytes it holds itself, while a
// read of the ID still gets the first copy's.
TEST(SectorVerdictTest, CopiesAreJudgedByTheirOwnBytes) {
    ScratchDir dir;
    // Size codes 3 and 1 call for 1024 and 256 bytes. The full copy comes first in one pair and
    // second in the other, so a verdict borrowed from the first copy would be wrong in both pairs.
    const Bytes disk = D88Builder()
                           .AddTrack(0, {{0, 0, 2, 3, Bytes(1024, 1)},
                                         {0, 0, 2, 3, Bytes(256, 2)},
                                         {0, 0, 2, 1, Bytes(128, 3)},
                                         {0, 0, 2, 1, Bytes(256, 4)}})
                           .Build();
    WriteFile(dir / "disk.d88", disk);
    D88Image image;
    ASSERT_TRUE(image.Open((dir / "disk.d88").c_str()));
    ASSERT_TRUE(image.SelectImage(0));
    SectorInfo sectors[8];
    // The array has room for eight, so the result of 4 is the track's own count and not the limit
    // passed in.
    ASSERT_EQ(image.ReadTrackSectors(0, sectors, 8), 4);
    const int held[] = {1024, 256, 128, 256};
    // For a repeat, readSize is that of the first copy with its ID. The last sector holds 256
    // bytes and is good, yet a read of its ID yields 128.
    const int read[] = {1024, 1024, 128, 128};
    const bool good[] = {true, false, false, true};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sectors[i].heldSize, held[i]);
        EXPECT_EQ(sectors[i].readSize, read[i]);
        EXPECT_EQ(sectors[i].verdict.good, good[i]);
    }
}

// Bytes of 0x1A after the last image are fill, not an image; anything else
// there is still indexed as an image.
TEST(D88ImageIndexTest, EndOfFileFillIsNoImage) {
    ScratchDir dir;
    // The sector's data is 0x1A as well, right up to the end of the image. Counting back from the
    // end of the file would give 1024 + 256 = 1280 bytes of fill in the first case instead of
    // 1024.
    const Bytes disk = D88Builder().AddTrack(0, {{0, 0, 1, 1, Bytes(256, 0x1A)}}).Build();
    // A thousand bytes of fill come before the odd one and 23 after it, so looking at just the
    // start or the end of the rest would miss it.
    Bytes mostlyFill(1024, 0x1A);
    mostlyFill[1000] = 0;
    struct Case {
        const char* what;
        Bytes file;
        int images;
        std::int64_t fill;
    };
    // Fill is counted after an image, so a file of 0x1A alone is one image with a fill length of
    // 0.
    const Case cases[] = {
        {"1024 bytes of fill", Join({disk, Bytes(1024, 0x1A)}), 1, 1024},
        {"a piece shorter than a header", Join({disk, Bytes(100, 0x1A)}), 1, 100},
        {"one other byte", Join({disk, mostlyFill}), 2, 0},
        {"no fill", disk, 1, 0},
        {"a file of nothing but fill", Bytes(1024, 0x1A), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name serves each case. WriteFile truncates, so a shorter file keeps no tail of
        // a longer one before it.
        WriteFile(dir / "disk.d88", c.file);
        D88Image image;
        ASSERT_TRUE(image.Open((dir / "disk.d88").c_str()));
        EXPECT_EQ(image.GetImageCount(), c.images);
        EXPECT_EQ(image.GetFillLength(), c.fill);
    }
}

}  // namespace
