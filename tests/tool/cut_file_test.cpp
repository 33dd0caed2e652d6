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

}  // namespace
