// CutFile in process: its refusals and its offset, which the built-in items
// never use.
#include "commands/cut_file.h"

#include <climits>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "words/block_report_json.h"

namespace {

// Real cuts run inside the test process against D88 images built for each case, and the written
// files, console text and reports are compared with what the sector patterns predict. Set-up opens
// a disk in one scratch folder and makes another the current directory, so a cut's relative output
// name lands in an otherwise empty place. The tests share one run object, whose open disk and
// report list carry from one cut to the next within a test. Some tests open a disk of their own
// over the first.
class CutFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(inputs / "disk.d88", StandardDisk(12).Build());
        ASSERT_TRUE(run->disk.Open((inputs / "disk.d88").c_str()));
        ASSERT_TRUE(run->disk.SelectImage(0));
        // Tests that open another disk don't set this again. They count on a block passing from
        // sector 5 to sector 1 of the next track.
        run->disk.SetSectorRange(1, 5);
        // The current directory belongs to the whole process, so it is saved before the change and
        // put back in TearDown.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
    }
    // This runs before the members are destroyed, so the process has already left the work folder
    // when its ScratchDir goes.
    void TearDown() override {
        std::filesystem::current_path(previous);
        run->disk.Open(nullptr);
    }

    std::unique_ptr<CutRun> run = std::make_unique<CutRun>();
    ScratchDir work;
    ScratchDir inputs;
    std::filesystem::path previous;
};

TEST_F(CutFileTest, RefusesRequestsOutsideTheBuffer) {
    struct Case {
        int offset;
        int length;
    };
    // One value breaks a bound in each of the first three; the fourth starts exactly at the
    // buffer's end, so even 1 byte is too many. The last would overflow an int if offset and
    // length were simply added.
    const Case cases[] = {
        {-1, 1024}, {0, -1}, {0, kCutBufferSize + 1}, {kCutBufferSize, 1}, {INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        // Track 8 is cylinder 4, side 0; the block begins at sector 3, whose size code 3 means
        // 1024 bytes.
        EXPECT_FALSE(CutFile(*run, "OUT", 8, 4, 0, 3, 3, c.offset, c.length))
            << c.offset << " " << c.length;
    }
    // A refusal must come before the output file is created, not leave an empty one behind.
    EXPECT_TRUE(ListDir(work.path()).empty());
}

TEST_F(CutFileTest, WritesTheBytesFromTheOffset) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CutFile(*run, "OUT", 8, 4, 0, 3, 3, 1024, 1500));
    // GoogleTest reads what it captured in text mode: "\n" on every system.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cutting ... OUT\n");
    // The offset of 1024 skips all of sector 3, so the file holds the 1024 bytes of sector 4 and
    // the first 476 of sector 5.
    Bytes expected = Concat({{8, 4}, {8, 5}});
    expected.resize(1500);
    EXPECT_EQ(ReadFile(work / "OUT"), expected);
}

// The file shrinks after it was opened, inside a short last sector: only the
// bytes the read delivered count, and nothing of the block before stays.
TEST_F(CutFileTest, FileThatShrinksKeepsOnlyWhatWasRead) {
    // Tracks 0 to 57 are standard, so the track added as 58 comes last and its sector's data ends
    // the file.
    D88Builder disk = StandardDisk(58);
    disk.AddTrack(58, {DiskSector(58, 1, 512)});
    Bytes bytes = disk.Build();
    WriteFile(inputs / "shrinks.d88", bytes);
    ASSERT_TRUE(run->disk.Open((inputs / "shrinks.d88").c_str()));
    ASSERT_TRUE(run->disk.SelectImage(0));
    // The disk is already open with the old size known. Of the last sector's 512 bytes, 512 - 412
    // = 100 remain.
    std::filesystem::resize_file(PathOf(inputs / "shrinks.d88"), bytes.size() - 412);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // This cut fills all 2048 bytes from sectors 3 and 4, so anything left over from it would show
    // in the tail of MUS03.
    EXPECT_TRUE(CutFile(*run, "MUS02", 57, 28, 1, 3, 3, 0, 2048));
    EXPECT_TRUE(CutFile(*run, "MUS03", 57, 28, 1, 5, 3, 0, 2048));
    testing::internal::GetCapturedStdout();
    // Both cuts were captured together, so this also proves that MUS02 gave no warning.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "d88cut: warning: MUS03: only 1124 of 2048 bytes could be read\n");
    Bytes start = SectorPattern(58, 1, 100);
    // 1024 bytes of sector 5, 100 of the shortened sector and 924 zeros make up the 2048 asked
    // for.
    EXPECT_EQ(ReadFile(work / "MUS03"), Join({Concat({{57, 5}}), start, Bytes(924, 0)}));
    EXPECT_EQ(run->reports[run->reportCount - 1].delivered, 1124);
}

// The blocks' records as the page reads them: each outcome, its reason, and
// where each sector read lies in the file.
TEST_F(CutFileTest, ReportsAsJson) {
    D88Builder disk = StandardDisk(3);
    disk.AddTrack(3, {DiskSector(3, 1, 100)});  // short: the file ends with it
    WriteFile(inputs / "report.d88", disk.Build());
    ASSERT_TRUE(run->disk.Open((inputs / "report.d88").c_str()));
    ASSERT_TRUE(run->disk.SelectImage(0));
    run->reportCount = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CutFile(*run, "FULL", 0, 0, 0, 5, 3, 0, 1024));
    // A short sector after a good one still gives a file: 1024 + 100 = 1124 bytes, then zeros.
    // SHORT below begins at that same sector and is refused.
    EXPECT_TRUE(CutFile(*run, "PART", 2, 1, 0, 5, 3, 0, 2048));
    EXPECT_FALSE(CutFile(*run, "NONE", 0, 0, 0, 9, 3, 0, 1024));
    EXPECT_FALSE(CutFile(*run, "SHORT", 3, 1, 1, 1, 3, 0, 1024));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        // A static is constructed once per process, so Reset points it at this run's stream when
        // the test is repeated. The Reset to null afterwards keeps it from holding a stream that
        // is about to be closed.
        static OutBuffer out(stream);
        out.Reset(stream);
        WriteBlockReportsJson(out, run->reports, run->reportCount);
        EXPECT_TRUE(out.Flush());
        out.Reset(nullptr);
    }
    std::string json;
    // C requires a reposition between writing a stream and reading it, and the reading must start
    // at the first byte.
    std::rewind(stream);
    for (int c; (c = std::fgetc(stream)) != EOF;)
        json += static_cast<char>(c);
    std::fclose(stream);
    const int sector = kSectorHeaderSize + 1024;
    // Where a sector's data begins: past the image header, the whole sectors before it and its own
    // header. Track 3, sector 1 has 3 * 5 + 0 = 15 sectors before it. The short sector doesn't
    // upset this, being the last.
    auto at = [&](int track, int r) {
        return std::to_string(kImageHeaderSize + (track * 5 + r - 1) * sector + kSectorHeaderSize);
    };
    // file_from and file_to are positions in the cut file, not on the disk. SHORT's sector was
    // found and so has a data_offset, but both positions are null because none of its bytes were
    // kept.
    EXPECT_EQ(
        json,
        "[{\"name\":\"FULL\",\"outcome\":\"full\",\"reason\":null,\"length\":1024,"
        "\"bytes\":1024,\"suspect\":0,\"badge\":\"cut in "
        "full\",\"sectors\":[{\"track\":0,\"c\":0,\"h\":0,\"r\":5,\"n\":3,"
        "\"found\":true,\"data_offset\":" +
            at(0, 5) +
            ",\"bytes\":1024,\"file_from\":0,\"file_to\":1024}]},"
            "{\"name\":\"PART\",\"outcome\":\"part\",\"reason\":null,\"length\":2048,"
            "\"bytes\":1124,\"suspect\":0,"
            "\"badge\":\"1124 of 2048 bytes read, the rest is "
            "zeros\",\"sectors\":[{\"track\":2,\"c\":1,\"h\":0,\"r\":5,\"n\":3,"
            "\"found\":true,\"data_offset\":" +
            at(2, 5) +
            ",\"bytes\":1024,\"file_from\":0,\"file_to\":1024},"
            "{\"track\":3,\"c\":1,\"h\":1,\"r\":1,\"n\":3,\"found\":true,\"data_offset\":" +
            at(3, 1) +
            ",\"bytes\":100,\"file_from\":1024,\"file_to\":1124}]},"
            "{\"name\":\"NONE\",\"outcome\":\"none\",\"reason\":\"first_missing\",\"length\":1024,"
            "\"bytes\":0,\"suspect\":0,"
            "\"badge\":\"not cut: sector 0,0,9,3 of track 0 is "
            "missing\",\"sectors\":[{\"track\":0,\"c\":0,\"h\":0,\"r\":9,\"n\":3,"
            "\"found\":false,\"data_offset\":null,\"bytes\":0,\"file_from\":null,\"file_to\":null}]"
            "},"
            "{\"name\":\"SHORT\",\"outcome\":\"none\",\"reason\":\"first_short\",\"length\":1024,"
            "\"bytes\":0,\"suspect\":0,"
            "\"badge\":\"not cut: sector 1,1,1,3 of track 3 is short (100 of 1024 bytes)\","
            "\"sectors\":[{\"track\":3,\"c\":1,\"h\":1,\"r\":1,\"n\":3,"
            "\"found\":true,\"data_offset\":" +
            at(3, 1) + ",\"bytes\":100,\"file_from\":null,\"file_to\":null}]}]\n");
}

// The count of suspect sectors follows the warnings: each sector that gets
// one counts once, and only sectors whose bytes the block holds count.
TEST_F(CutFileTest, BadgeCountsSuspectSectorsOnce) {
    WriteFile(inputs / "suspect.d88", DiskOf([](int track, int r) {
                                          TestSector s = DiskSector(track, r);
                                          // Sector 2 is both deleted and bad, two reasons for
                                          // suspicion that must add just one to the count.
                                          if (track == 1 && r == 2)
                                              s = Deleted(WithStatus(s, 0xB0));
                                          if (track == 1 && r == 3) s = Deleted(s);
                                          if (track == 1 && r == 5) s = WithStatus(s, 0xE0);
                                          return s;
                                      }).Build());
    ASSERT_TRUE(run->disk.Open((inputs / "suspect.d88").c_str()));
    ASSERT_TRUE(run->disk.SelectImage(0));
    const struct {
        int r;
        int length;
        const char* badge;
    } cases[] = {
        {1, 1024, "cut in full"},
        {2, 1024, "cut in full; 1 suspect sector"},
        {1, 3072, "cut in full; 2 suspect sectors"},
        {4, 1024, "cut in full"},  // the bad sector after it is not read
    };
    // Each length is a whole number of sectors: 3072 from sector 1 takes in 1, 2 and 3, of which 2
    // and 3 are suspect.
    for (const auto& c : cases) {
        // Starting the list again puts this cut's report at index 0, where the badge is read from.
        run->reportCount = 0;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(CutFile(*run, "BLOCK", 1, 0, 1, c.r, 3, 0, c.length));
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        char badge[kBadgeSize];
        FormatBadge(run->reports[0], badge);
        EXPECT_STREQ(badge, c.badge) << "from sector " << c.r;
    }
}

}  // namespace
