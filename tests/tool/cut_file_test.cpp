// CutFile in process: its refusals and its offset, which the built-in items
// never use.
#include "tool/cut_file.h"

#include <climits>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"

namespace {

class CutFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(inputs / "disk.d88", StandardDisk(12).Build());
        ASSERT_TRUE(g_disk.Open((inputs / "disk.d88").c_str()));
        ASSERT_TRUE(g_disk.SelectImage(0));
        g_disk.SetSectorRange(1, 5);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        g_disk.Open(nullptr);
    }

    ScratchDir work;
    ScratchDir inputs;
    std::filesystem::path previous;
};

TEST_F(CutFileTest, RefusesRequestsOutsideTheBuffer) {
    struct Case {
        int offset;
        int length;
    };
    const Case cases[] = {
        {-1, 1024}, {0, -1}, {0, kCutBufferSize + 1}, {kCutBufferSize, 1}, {INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CutFile("OUT", 8, 4, 0, 3, 3, c.offset, c.length))
            << c.offset << " " << c.length;
    }
    EXPECT_TRUE(ListDir(work.path()).empty());
}

TEST_F(CutFileTest, WritesTheBytesFromTheOffset) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CutFile("OUT", 8, 4, 0, 3, 3, 1024, 1500));
    // GoogleTest reads what it captured in text mode: "\n" on every system.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cutting ... OUT\n");
    Bytes expected = Concat({{8, 4}, {8, 5}});
    expected.resize(1500);
    EXPECT_EQ(ReadFile(work / "OUT"), expected);
}

// The file shrinks after it was opened, inside a short last sector: only the
// bytes the read delivered count, and nothing of the block before stays.
TEST_F(CutFileTest, FileThatShrinksKeepsOnlyWhatWasRead) {
    D88Builder disk = StandardDisk(58);
    disk.AddTrack(58, {DiskSector(58, 1, 512)});
    Bytes bytes = disk.Build();
    WriteFile(inputs / "shrinks.d88", bytes);
    ASSERT_TRUE(g_disk.Open((inputs / "shrinks.d88").c_str()));
    ASSERT_TRUE(g_disk.SelectImage(0));
    std::filesystem::resize_file(PathOf(inputs / "shrinks.d88"), bytes.size() - 412);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CutFile("MUS02", 57, 28, 1, 3, 3, 0, 2048));
    EXPECT_TRUE(CutFile("MUS03", 57, 28, 1, 5, 3, 0, 2048));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "d88cut: warning: MUS03: only 1124 of 2048 bytes could be read\n");
    Bytes start = SectorPattern(58, 1, 100);
    EXPECT_EQ(ReadFile(work / "MUS03"), Join({Concat({{57, 5}}), start, Bytes(924, 0)}));
    EXPECT_EQ(g_cutReports[g_cutReportCount - 1].delivered, 1124);
}

}  // namespace
