// d88ls run as a process: exact output bytes and exit code.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/d88_layout.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"

namespace {

class D88lsTest : public ::testing::Test {
  protected:
    // Each call overwrites the same disk.d88, so a test may list several disks in turn. args[0] is
    // passed explicitly, since RunProcess takes the whole argument vector.
    ProcessResult List(const Bytes& disk) {
        WriteFile(dir / "disk.d88", disk);
        return RunProcess(D88LS_EXE, {"d88ls", dir / "disk.d88"});
    }
    ScratchDir dir;
};

TEST_F(D88lsTest, ListsEveryImageAndTrack) {
    // The size is the 688-byte image header plus 16 bytes and the data for each sector: 688 + 1040
    // + 528 + 272 = 2528.
    Bytes first = D88Builder("FIRST", 0x00)
                      .AddTrack(0, {{0, 0, 1, 3, Bytes(1024, 0)}, {0, 0, 2, 2, Bytes(512, 0)}})
                      .AddTrack(5, {{2, 1, 9, 1, Bytes(256, 0)}})
                      .Build();
    // Both sectors share the ID 1,0,1,3, and a read by ID finds the first, so the 100-byte one is
    // listed as 1024 too. In the name, 0x74 is a printable t and stays, while the quote and the
    // backslash are escaped. Media 0x15 has no label.
    Bytes second = D88Builder("\x83\x74\"Q\\\x01", 0x15)
                       .AddTrack(2, {{1, 0, 1, 3, Bytes(1024, 0)}, {1, 0, 1, 3, Bytes(100, 0)}})
                       .Build();
    ProcessResult result = List(Join({first, second}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              ConsoleText("image 0: name \"FIRST\" media 0x00 2D size 2528\n"
                          "image 0 track 0: 0,0,1,3=1024 0,0,2,2=512\n"
                          "image 0 track 5: 2,1,9,1=256\n"
                          "image 1: name \"\\x83t\\x22Q\\x5C\\x01\" media 0x15 size 1844\n"
                          "image 1 track 2: 1,0,1,3=1024 1,0,1,3=1024\n"));
}

TEST_F(D88lsTest, MediaLabels) {
    const std::pair<int, const char*> cases[] = {
        {0x00, "0x00 2D"}, {0x10, "0x10 2DD"}, {0x20, "0x20 2HD"},
        {0x30, "0x30 1D"}, {0x40, "0x40 1DD"}, {0xFF, "0xFF"},
    };
    for (const auto& [media, text] : cases) {
        ProcessResult result = List(D88Builder("M", media).Build());
        // An image without tracks is just its header, hence size 688.
        EXPECT_EQ(result.out,
                  ConsoleText(std::string("image 0: name \"M\" media ") + text + " size 688\n"));
    }
}

TEST_F(D88lsTest, DamagedFileEnds) {
    // The second image steps back to the first, which makes 64; every track
    // points at one track that claims 65535 sectors and holds 300.
    std::vector<TestSector> sectors;
    // The sector number wraps after 255, so sectors 256 to 299 repeat the IDs 0 to 43.
    for (int i = 0; i < 300; ++i)
        sectors.push_back({0, 0, i & 0xFF, 0, Bytes(128, 0), 0xFFFF});
    D88Builder disk("DAMAGED");
    disk.AddTrack(0, sectors);
    // The first track's data follows the header directly, so this offset makes every track read
    // the same sectors.
    for (int t = 1; t < kMaxTracks; ++t)
        disk.SetTrackOffset(t, kImageHeaderSize);
    Bytes bytes = disk.Build();
    // The negative size leads from the start of BACK to offset 0 again, so DAMAGED takes the even
    // image numbers and BACK the odd ones, up to 63.
    Bytes back = D88Builder("BACK").SetDiskSize(-static_cast<std::int32_t>(bytes.size())).Build();

    ProcessResult result = List(Join({bytes, back}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("image 63: name \"BACK\""), std::string::npos);
    EXPECT_NE(result.out.find("image 62 track 163: 0,0,0,0=128 "), std::string::npos);
    // Only 256 sectors of a track are printed, so the last one shown is number 255 and the dots
    // stand for the rest.
    EXPECT_NE(result.out.find(ConsoleText(" 0,0,255,0=128 ...\n")), std::string::npos);
}

TEST_F(D88lsTest, UsageAndUnopenableFile) {
    ProcessResult usage = RunProcess(D88LS_EXE, {"d88ls"});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err, ConsoleText("Usage: d88ls [d88file]\n"));

    ProcessResult missing = RunProcess(D88LS_EXE, {"d88ls", dir / "missing.d88"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, ConsoleText(kOpenFailure));
}

}  // namespace
