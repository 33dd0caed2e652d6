// The listing in process, where the page and other callers use it: an image
// that cannot be read again, a run after one whose output failed, and a
// sector's header in words.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "commands/d88ls.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "words/listing_writers.h"
#include "words/sector_words.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Rewinding first returns the whole file from its start wherever the last write left off, and
// gives the switch from writing to reading that C requires on an update stream. The int keeps EOF
// apart from a 0xFF byte.
std::string ReadStream(std::FILE* stream) {
    std::string text;
    std::rewind(stream);
    for (int c; (c = std::fgetc(stream)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

// The file shrinks between the index and the listing.
TEST(ListDiskTest, ImageThatCannotBeReadAgain) {
    ScratchDir dir;
    Bytes first = D88Builder("A").Build();
    WriteFile(dir / "disk.d88", Join({first, D88Builder("B").Build()}));
    static D88Image disk;
    ASSERT_TRUE(disk.Open((dir / "disk.d88").c_str()));
    // Open has already indexed both images. The cut keeps image 0's 688 bytes and only 100 of
    // image 1's, fewer than its header, so image 1 is still in the index but fails when listed.
    std::filesystem::resize_file(PathOf(dir / "disk.d88"), first.size() + 100);
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        static OutBuffer out(stream);
        // The static buffer is constructed only once, so if the test repeats in one process this
        // call replaces the earlier run's closed stream.
        out.Reset(stream);
        TextListingWriter writer(out, false);
        ListDisk(disk, "disk.d88", writer);
        // The text must be in the stream before ReadStream looks there. True also shows that an
        // unreadable image does not count as an output failure.
        EXPECT_TRUE(out.Flush());
        out.Reset(nullptr);
    }
    EXPECT_EQ(ReadStream(stream),
              "image 0: name \"A\" media 0x00 2D size 688\n"
              "image 1: cannot be read\n");
    std::fclose(stream);
    disk.Open(nullptr);
}

#ifndef _WIN32
// A run whose standard output failed leaves no failure behind for the next.
TEST(RunD88lsTest, FailedOutputDoesNotOutliveItsRun) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    ScratchDir dir;
    WriteFile(dir / "disk.d88", D88Builder("A").Build());
    std::string path = dir / "disk.d88";
    char program[] = "d88ls";
    char* argv[] = {program, &path[0], nullptr};

    // Text still pending in stdout would otherwise follow the descriptor into /dev/full or the out
    // file.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int full = open("/dev/full", O_WRONLY);
    int file = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_TRUE(saved >= 0 && full >= 0 && file >= 0);
    dup2(full, STDOUT_FILENO);
    testing::internal::CaptureStderr();
    int failed = RunD88ls(2, argv);
    // Both runs share one stdout object, and dup2 changes only the descriptor under it. Clearing
    // stdio's own error flag leaves the second result to depend on what RunD88ls itself remembers.
    std::clearerr(stdout);
    dup2(file, STDOUT_FILENO);
    int again = RunD88ls(2, argv);
    // Buffered bytes must reach the out file before the descriptor is put back, and it goes back
    // before the expectations so that their reports are visible.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    std::string errors = testing::internal::GetCapturedStderr();
    close(saved);
    close(full);
    close(file);

    EXPECT_EQ(failed, 1);
    EXPECT_EQ(again, 0);
    // The capture spans both runs, so a single message also proves that the second run reported
    // nothing.
    EXPECT_EQ(errors, "d88ls: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(ReadFile(dir / "out"), ToBytes("image 0: name \"A\" media 0x00 2D size 688\n"));
}
#endif

// Every field in words, and what a field's odd values mean.
TEST(SectorWordsTest, SayEveryField) {
    SectorInfo sound{};
    sound.id = SectorId{4, 1, 2, 3};
    sound.sectorCount = 5;
    sound.dataSize = 1024;
    sound.dataOffset = 0x2B0;
    sound.readSize = 1024;
    // The copy keeps the ID, sector_count and data offset, so their wording must not change except
    // for the added "past its track" remark. Size code 3 still means 1024 bytes although data_size
    // is now 100.
    SectorInfo odd = sound;
    odd.status = 0xE0;
    odd.density = 0x40;
    odd.deletedMark = 0x10;
    odd.dataSize = 100;
    odd.readSize = 128;
    odd.heldSize = 100;
    odd.repeated = true;
    odd.beyond = true;
    const std::vector<std::string> soundWords = {
        "ID 4,1,2,3: cylinder 4, head 1, sector 2, size code 3 (1024 bytes)",
        "status 0x00: ok",
        "density 0x00: double density (MFM)",
        "deleted mark 0x00: none, normal data",
        "sector_count 5: the sectors its track holds, as this header says",
        "data_size 1024; a read of this ID gets 1024 bytes",
        "data at byte 688 of the file",
    };
    const std::vector<std::string> oddWords = {
        soundWords[0],
        "status 0xE0: no address mark",
        "density 0x40: single density (FM)",
        "deleted mark 0x10: deleted data",
        soundWords[4],
        "data_size 100; a read of this ID gets 128 bytes, the first copy's; this copy holds 100",
        "data at byte 688 of the file, past its track or the image",
    };
    for (const auto& [sector, words] : {std::pair{sound, soundWords}, std::pair{odd, oddWords}}) {
        char lines[kSectorWordLines][kSectorWordSize];
        DescribeSector(sector, lines);
        // Each row becomes a string up to its NUL. Comparing whole vectors also checks the number
        // of lines, so a change to kSectorWordLines needs a change here.
        EXPECT_EQ(std::vector<std::string>(lines, lines + kSectorWordLines), words);
    }
}

}  // namespace
