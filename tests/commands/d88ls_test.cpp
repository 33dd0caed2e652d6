// d88ls run as a process: exact output bytes and exit code.
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/d88_image.h"
#include "disk/d88_layout.h"
#include "tests/support/d88_builder.h"
#include "tests/support/file_names.h"
#include "tests/support/files.h"
#include "tests/support/listing_fixtures.h"
#include "tests/support/process.h"

namespace {

// A path as the JSON form writes it: backslashes (Windows folders) escaped.
std::string JsonEscapedPath(const std::string& path) {
    // Each backslash is doubled, so C:\tmp becomes C:\\tmp. Other characters pass through
    // unchanged, quotes and control bytes included, so this suits a scratch folder's path but not
    // a file name chosen to hold such bytes; JsonFieldsExactly spells its odd name's escaped form
    // by hand.
    std::string escaped;
    for (char c : path) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// GoogleTest builds a new fixture object for each TEST_F, so dir is not shared between tests and a
// file name may be used again in another test.
class D88lsTest : public ::testing::Test {
  protected:
    // Lists one disk on its own. With a single file the output has no "path:" heading, so the
    // expected texts need not mention the scratch folder. The first list element is the program's
    // own name, argv[0]. A test may call this repeatedly: each call writes disk.d88 anew.
    ProcessResult List(const Bytes& disk) {
        WriteFile(dir / "disk.d88", disk);
        return RunProcess(D88LS_EXE, {"d88ls", dir / "disk.d88"});
    }
    ScratchDir dir;
};

// The image sizes follow from a 688-byte image header and 16 bytes before each sector's data:
// FIRST is 688 + 3 * 16 + 1024 + 512 + 256 = 2528, and the second image is 688 + 2 * 16 + 1024 +
// 100 = 1844.
TEST_F(D88lsTest, ListsEveryImageAndTrack) {
    Bytes first = D88Builder("FIRST", 0x00)
                      .AddTrack(0, {{0, 0, 1, 3, Bytes(1024, 0)}, {0, 0, 2, 2, Bytes(512, 0)}})
                      .AddTrack(5, {{2, 1, 9, 1, Bytes(256, 0)}})
                      .Build();
    // The name mixes a byte above 0x7F, a quote, a backslash and a control byte. Each of these is
    // expected as \xNN, while 0x74 prints as a plain t, so the quoted name cannot be ended early
    // by its own bytes.
    Bytes second = D88Builder("\x83\x74\"Q\\\x01", 0x10)
                       .AddTrack(2, {{1, 0, 1, 3, Bytes(1024, 0)}, {1, 0, 1, 3, Bytes(100, 0)}})
                       .Build();
    ProcessResult result = List(Join({first, second}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    // The last sector holds 100 bytes but is expected as 1024: the number is what a read of that
    // ID gives, and the first sector with the ID answers the read. Its own shortfall against size
    // code 3 (128 << 3 = 1024) shows as /short.
    EXPECT_EQ(result.out,
              ConsoleText("image 0: name \"FIRST\" media 0x00 2D size 2528\n"
                          "image 0 track 0: 0,0,1,3=1024 0,0,2,2=512\n"
                          "image 0 track 5: 2,1,9,1=256\n"
                          "image 1: name \"\\x83t\\x22Q\\x5C\\x01\" media 0x10 2DD size 1844\n"
                          "image 1 track 2: 1,0,1,3=1024 1,0,1,3=1024/rep/short\n"));
}

TEST_F(D88lsTest, MediaLabels) {
    const std::pair<int, const char*> cases[] = {
        {0x00, "0x00 2D"}, {0x10, "0x10 2DD"}, {0x20, "0x20 2HD"},
        {0x30, "0x30 1D"}, {0x40, "0x40 1DD"},
    };
    // A builder with no tracks gives a bare header, hence size 688 and no track lines; the media
    // byte is the one thing that varies.
    for (const auto& [media, text] : cases) {
        ProcessResult result = List(D88Builder("M", media).Build());
        EXPECT_EQ(result.out,
                  ConsoleText(std::string("image 0: name \"M\" media ") + text + " size 688\n"));
    }
    // A media byte without a label leaves the label out instead of failing the listing, and a note
    // repeats the value.
    EXPECT_EQ(List(D88Builder("M", 0xFF).Build()).out,
              ConsoleText("image 0: name \"M\" media 0xFF size 688\n"
                          "image 0: note: unknown media type 0xFF\n"));
}

// What the reader's verdict and walk make of odd disks, line by line.
TEST_F(D88lsTest, VerdictsFillAndWalkEnds) {
    // The sector's own data is 0x1A as well, so the fill has to be counted from the image's end at
    // 688 + 16 + 256 = 960. Counting back from the file's end would give 1280 bytes instead of
    // 1024.
    const Bytes fillDisk = D88Builder("FILL").AddTrack(0, {{0, 0, 1, 1, Bytes(256, 0x1A)}}).Build();
    // Tracks 0 and 1 start where the file ends, inside the image's disk_size.
    D88Builder nothing("NONE");
    // Both entries hold the same offset, which would normally print track 1 as "same as track 0".
    // With no sector to read there, neither track gets a line.
    nothing.SetDiskSize(4000)
        .SetTrackOffset(0, kImageHeaderSize)
        .SetTrackOffset(1, kImageHeaderSize);
    // Track 0 says it holds three sectors but the file ends after two, just
    // where track 5's entry points.
    D88Builder cut("CUT");
    // The trailing 3 is the sector count stored in each header, set apart from the two sectors
    // really present. The file therefore ends at 688 + 2 * (16 + 256) = 1232 while the walk still
    // expects one more sector.
    cut.AddTrack(
        0, {TestSector{0, 0, 1, 1, Bytes(256, 0), 3}, TestSector{0, 0, 2, 1, Bytes(256, 0), 3}});
    // Track 5 starts exactly where the walk runs out of file. The expected line has no "-> track
    // 5", because there is nothing there to walk into.
    cut.SetDiskSize(4000).SetTrackOffset(5, cut.Size());
    struct Case {
        const char* what;
        Bytes disk;
        std::string lines;
    };
    const Case cases[] = {
        {"deleted data read normally",
         D88Builder("DEL")
             .AddTrack(0, {WithStatus(Deleted({0, 0, 1, 3, Bytes(1024, 0)}), 0x10)})
             .Build(),
         "image 0: name \"DEL\" media 0x00 2D size 1728\n"
         "image 0 track 0: 0,0,1,3=1024/st=10/del\n"},
        {"end-of-file fill", Join({fillDisk, Bytes(1024, 0x1A)}),
         "image 0: name \"FILL\" media 0x00 2D size 960\n"
         "image 0 track 0: 0,0,1,1=256\n"
         "note: 1024 bytes of 0x1A fill after the last image\n"},
        {"a track with nothing to list has no repeat", nothing.Build(),
         "image 0: name \"NONE\" media 0x00 2D size 4000\n"
         "image 0: note: disk size 4000 runs past the end of the file, which ends 688 bytes into "
         "the image\n"},
        {"a walk that ends at the file's end goes into no track", cut.Build(),
         "image 0: name \"CUT\" media 0x00 2D size 4000\n"
         "image 0: note: disk size 4000 runs past the end of the file, which ends 1232 bytes "
         "into the image\n"
         "image 0 track 0: 0,0,1,1=256 0,0,2,1=256\n"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure below; without it the checks in the loop would all report
        // the same source lines.
        SCOPED_TRACE(c.what);
        ProcessResult result = List(c.disk);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, ConsoleText(c.lines));
        EXPECT_EQ(result.err, "");
    }
    // The deleted-data disk again, now as JSON: the flags /st=10/del become separate array entries
    // without slashes, and the state is "deleted" although the status byte is not zero.
    WriteFile(dir / "disk.d88",
              D88Builder("DEL")
                  .AddTrack(0, {WithStatus(Deleted({0, 0, 1, 3, Bytes(1024, 0)}), 0x10)})
                  .Build());
    ProcessResult json = RunProcess(D88LS_EXE, {"d88ls", "--json", dir / "disk.d88"});
    EXPECT_NE(json.out.find("\"flags\":[\"st=10\",\"del\"],\"state\":\"deleted\""),
              std::string::npos)
        << json.out;
}

// Every flag and note, over several files, one of which cannot be opened.
TEST_F(D88lsTest, FlagsNotesAndSeveralFiles) {
    WriteFile(dir / "flags.d88", FlagsFile());
    WriteFile(dir / "trailing.d88", TrailingFile());
    WriteFile(dir / "past-end.d88", PastEndFile());
    // The missing file stands second, so the two files after it show that a failed open does not
    // end the run.
    ProcessResult result = RunProcess(D88LS_EXE, {"d88ls", dir / "flags.d88", dir / "missing.d88",
                                                  dir / "trailing.d88", dir / "past-end.d88"});
    // One file that cannot be opened is enough for exit code 1, even though the other three are
    // listed in full.
    EXPECT_EQ(result.exitCode, 1);
    // The / operator binds tighter than +, so dir / "missing.d88" is joined into a path before the
    // message is put together. The same holds for the other expected texts here.
    EXPECT_EQ(result.err, ConsoleText("d88ls: cannot open " + dir / "missing.d88" +
                                      ": No such file or directory\n"));
    // Headings and the blank lines between listings appear because several files were named; the
    // missing file leaves no trace on standard output. LOOP has disk size 0, so the next image
    // would start at the same offset again and again until the 64 entries are used up, which one
    // note sums up as images 2-63.
    EXPECT_EQ(
        result.out,
        ConsoleText(
            dir / "flags.d88" +
            ":\n"
            "image 0: name \"FLAGS\" media 0x00 2D size 70900 wp table 160\n"
            "image 0 track 0: 0,0,1,0=128/fm 0,0,2,3=1024/st=B0 0,0,3,3=1024/del "
            "0,0,4,3=1024/dens=22 0,0,1,0=128/rep/short 0,0,5,3=256/count=9/short -> track 4\n"
            "image 0 track 1: same as track 0\n"
            "image 0 track 4: 2,0,1,3=1024/st=A0/del\n"
            "image 1: name \"LOOP\" media 0x99 size 0\n"
            "image 1: note: images 2-63 start at this image's offset and are not listed again\n"
            "image 1: note: disk size 0 is smaller than a header (688 bytes)\n"
            "image 1: note: unknown media type 0x99\n"
            "\n" +
            dir / "trailing.d88" +
            ":\n"
            "image 0: name \"SMALL\" media 0x00 2D size 960\n"
            "image 0 track 0: 0,0,1,1=256\n"
            "note: 100 bytes after the last image\n"
            "\n" +
            dir / "past-end.d88" +
            ":\n"
            "image 0: name \"CUT\" media 0x00 2D size 10000\n"
            "image 0: note: disk size 10000 runs past the end of the file, which ends 960 bytes "
            "into the image\n"
            "image 0 track 0: 0,0,1,1=256\n"));
}

// The listing shows each track's walk as a read makes it, and where it goes
// on when it leaves the track.
TEST_F(D88lsTest, WalksThatLeaveTheirTrack) {
    // Sector counts stored byte-swapped: 5 as 1280.
    D88Builder swapped("SWAPPED");
    // 5 is 0x0005, and with its bytes swapped 0x0500 = 1280. Each track holds three sectors
    // claiming 1280, so track 0's walk runs on into track 1, while track 1's walk meets the end of
    // the file and gets no arrow. No /count flag is due, since a track's sectors agree with its
    // first.
    for (int t = 0; t < 2; ++t) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 3; ++r)
            sectors.push_back({0, t, r, 1, Bytes(256, 0), 1280});
        swapped.AddTrack(t, sectors);
    }
    // A stray entry into track 1, whose second sector has a bad status.
    D88Builder stray("STRAY");
    // Sectors here take 16 + 256 = 272 bytes, so track 1 starts at 688 + 272 = 960 and its second
    // sector at 688 + 2 * 272 = 1232, which is the offset given to track 100. Track 1's line
    // therefore stops after one sector, and track 100 lists the other two. Its first header still
    // counts three sectors, so its walk goes on into track 2.
    stray.AddTrack(0, {{0, 0, 1, 1, Bytes(256, 0)}});
    stray.AddTrack(1, {{0, 1, 1, 1, Bytes(256, 0)},
                       WithStatus({0, 1, 2, 1, Bytes(256, 0)}, 0xB0),
                       {0, 1, 3, 1, Bytes(256, 0)}});
    stray.AddTrack(2, {{1, 0, 1, 1, Bytes(256, 0)}});
    stray.SetTrackOffset(100, kImageHeaderSize + 2 * (kSectorHeaderSize + 256));
    // A walk that passes track 1's start, and data that runs past disk_size.
    D88Builder misaligned("MISALIGNED");
    // Track 1's entry lands 8 bytes into the first sector's zeroed data, so the header read there
    // is all zeros: ID 0,0,0,0 with data_size 0, which is short of the 128 bytes of size code 0.
    // Cutting disk_size from 1232 to 1231 puts the second sector's last byte outside the image,
    // which gives both /beyond and the note of 1 byte after the last image.
    misaligned.AddTrack(0, {{0, 0, 1, 1, Bytes(256, 0), 3}, {0, 0, 2, 1, Bytes(256, 0), 3}});
    misaligned.SetTrackOffset(1, kImageHeaderSize + kSectorHeaderSize + 8);
    misaligned.SetDiskSize(misaligned.Size() - 1);

    const std::pair<Bytes, std::string> cases[] = {
        {swapped.Build(),
         "image 0: name \"SWAPPED\" media 0x00 2D size 2320\n"
         "image 0 track 0: 0,0,1,1=256 0,0,2,1=256 0,0,3,1=256 -> track 1\n"
         "image 0 track 1: 0,1,1,1=256 0,1,2,1=256 0,1,3,1=256\n"},
        {stray.Build(),
         "image 0: name \"STRAY\" media 0x00 2D size 2048\n"
         "image 0 track 0: 0,0,1,1=256\n"
         "image 0 track 1: 0,1,1,1=256 -> track 100\n"
         "image 0 track 2: 1,0,1,1=256\n"
         "image 0 track 100: 0,1,2,1=256/st=B0 0,1,3,1=256 -> track 2\n"},
        {misaligned.Build(),
         "image 0: name \"MISALIGNED\" media 0x00 2D size 1231\n"
         "image 0 track 0: 0,0,1,1=256 0,0,2,1=256/beyond\n"
         "image 0 track 1: 0,0,0,0=0/short\n"
         "note: 1 bytes after the last image\n"},
    };
    for (const auto& [disk, text] : cases) {
        ProcessResult result = List(disk);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, ConsoleText(text));
    }
}

TEST_F(D88lsTest, DamagedFileEnds) {
    // The second image steps back to the first, so the index alternates
    // between the two; every track points at one track that claims 65535
    // sectors and holds 300.
    std::vector<TestSector> sectors;
    // The record number wraps at 256, so sectors 256 to 299 repeat IDs 0 to 43. The damaged count
    // of 0xFFFF asks the walk for far more sectors than the file holds.
    for (int i = 0; i < 300; ++i)
        sectors.push_back({0, 0, i & 0xFF, 0, Bytes(128, 0), 0xFFFF});
    D88Builder disk("DAMAGED");
    disk.AddTrack(0, sectors);
    for (int t = 1; t < kMaxTracks; ++t)
        disk.SetTrackOffset(t, kImageHeaderSize);
    Bytes bytes = disk.Build();
    // The second image starts at bytes.size(), so a disk_size of minus that leads back to offset
    // 0. Image 2 is then image 0 again, image 3 is image 1, and so on. The cast to a signed type
    // comes before the minus so that the value is a true negative number.
    Bytes back = D88Builder("BACK").SetDiskSize(-static_cast<std::int32_t>(bytes.size())).Build();

    ProcessResult result = List(Join({bytes, back}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    const std::string& out = result.out;
    // Just the start of the note is matched, enough to show that the even-numbered repeats are
    // credited to image 0.
    EXPECT_NE(out.find(ConsoleText("image 0: note: images 2, 4, 6, ")), std::string::npos);
    // The size that steps back is shown as the unsigned number the field holds.
    const std::string size =
        std::to_string(std::uint32_t{0} - static_cast<std::uint32_t>(bytes.size()));
    // The file's first image is 688 + 300 * (16 + 128) = 43888 bytes, so the size shown is 2^32 -
    // 43888 = 4294923408.
    EXPECT_NE(out.find(ConsoleText("image 1: note: disk size " + size + " runs past the end")),
              std::string::npos);
    // The line stops with "..." after record 255, the 256th sector, although the track holds 300;
    // this keeps a damaged count from producing an endless line.
    EXPECT_NE(out.find(ConsoleText(" 0,0,254,0=128 0,0,255,0=128 ...\n")), std::string::npos);
    EXPECT_NE(out.find(ConsoleText("image 0 track 163: same as track 0\n")), std::string::npos);
    // No repeated image may get lines of its own. The notes do not trip this search, because they
    // say "images 2" in the plural.
    EXPECT_EQ(out.find("image 2"), std::string::npos);
}

// What a file holds before, between and after its images, each note once.
TEST_F(D88lsTest, FileNotes) {
    const Bytes header = D88Builder("H").Build();
    // There are 63 headers of 688 bytes, so the last, image 62, starts at 62 * 688 = 42656. Its
    // size of -42656 leads to offset 0 for entry 63, and read as unsigned it is 2^32 - 42656 =
    // 4294924640, the number in the expected last line.
    std::vector<Bytes> repeating(kMaxImages - 1, header);
    // The last of 63 images steps back to the first: the index's 64th entry
    // repeats image 0, and only it.
    PutLE32(
        repeating.back(), kDiskSizeOffset,
        static_cast<std::uint32_t>(-static_cast<std::int32_t>(header.size()) * (kMaxImages - 2)));
    // Exactly 64 images fill the index. What follows then decides the note: 100 bytes are too few
    // for a header and count as trailing bytes, while a further 688-byte header counts as another
    // image.
    const std::vector<Bytes> limit(kMaxImages, header);
    const std::string line = "image 0: name \"H\" media 0x00 2D size 688\n";
    struct Case {
        const char* what;
        Bytes file;
        std::string first;  // the listing's first line, and its last
        std::string last;
    };
    const Case cases[] = {
        {"empty",
         {},
         "note: 0 bytes, too few for an image header\n",
         "note: 0 bytes, too few for an image header\n"},
        {"short", Bytes(100, 0), "note: 100 bytes, too few for an image header\n",
         "note: 100 bytes, too few for an image header\n"},
        {"64 images and a piece", Join({Join(limit), Bytes(100, 0)}), line,
         "note: 100 bytes after the last image\n"},
        {"65 images", Join({Join(limit), header}), line,
         "note: the file holds more images; only the first 64 are listed\n"},
        {"one repeat", Join(repeating),
         line + "image 0: note: image 63 starts at this image's offset and is not listed again\n",
         // A size of 2^31 or more is the unsigned number the field holds.
         "image 62: note: disk size 4294924640 runs past the end of the file, which ends 688 "
         "bytes into the image\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult result = List(c.file);
        EXPECT_EQ(result.exitCode, 0);
        // The lines between the first and the last are not compared, as they may run to dozens of
        // near-identical image lines. For the repeat case the first part is two lines long.
        EXPECT_EQ(result.out.substr(0, ConsoleText(c.first).size()), ConsoleText(c.first));
        // This has to be an ASSERT: with output shorter than the expected ending, the unsigned
        // subtraction below would wrap round and substr would throw.
        ASSERT_GE(result.out.size(), ConsoleText(c.last).size());
        EXPECT_EQ(result.out.substr(result.out.size() - ConsoleText(c.last).size()),
                  ConsoleText(c.last));
    }
}

TEST_F(D88lsTest, OptionsAndUsage) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    // The same text is expected on standard error with exit code 1 after a wrong call, and on
    // standard output with exit code 0 as the start of --help.
    const std::string usage = "Usage: d88ls [--json] d88file...\n";
    // An option alone does not make a valid call: --json without a file gets the usage text too.
    // An unknown option is named first, and x.d88, which does not exist, brings no message of its
    // own.
    const Case cases[] = {
        {{"d88ls"}, 1, "", usage},
        {{"d88ls", "--json"}, 1, "", usage},
        {{"d88ls", "--bogus", "x.d88"}, 1, "", "d88ls: unknown option --bogus\n" + usage},
        {{"d88ls", "--version"}, 0, std::string("d88ls ") + D88CUT_VERSION + "\n", ""},
    };
    for (const Case& c : cases) {
        ProcessResult result = RunProcess(D88LS_EXE, c.args);
        // Prints the last argument on failure, which is enough to tell these cases apart.
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back();
        EXPECT_EQ(result.out, ConsoleText(c.out));
        EXPECT_EQ(result.err, ConsoleText(c.err));
    }
    ProcessResult help = RunProcess(D88LS_EXE, {"d88ls", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(
        help.out,
        ConsoleText(usage +
                    "Lists the disk images of each D88 file, their facts and notes, and the\n"
                    "sectors of every track, as a read walks it: each as its ID c,h,r,n, the\n"
                    "bytes a read of that ID gives, and flags: /st=XX bad status, /del deleted\n"
                    "data, /fm single density, /dens=XX another density, /rep a repeated ID,\n"
                    "/count=N a sector count unlike the track's first, /short fewer bytes than\n"
                    "its size code or data_size says, /beyond past the next track's start or\n"
                    "the image's end. \"-> track N\": a read of an ID the track lacks walks on\n"
                    "into track N.\n"
                    "\n"
                    "  --json     one JSON object per file, one per line\n"
                    "  --help     this text\n"
                    "  --version  the version\n"));
    EXPECT_EQ(help.err, "");
#ifndef _WIN32
    // On Linux each write to /dev/full fails for lack of space. Even --help must notice that its
    // text did not arrive and end with 1. Other systems may lack the device, hence the check.
    if (std::filesystem::exists("/dev/full")) {
        ProcessOptions full;
        full.stdoutFile = "/dev/full";
        EXPECT_EQ(RunProcess(D88LS_EXE, {"d88ls", "--help"}, full).exitCode, 1);
    }
#endif

    // "--" ends the options: a file may begin with a dash; "-" alone is a
    // file's name, not standard input.
    WriteFile(dir / "-x.d88", D88Builder("DASH").Build());
    // The process runs inside dir so that the bare name starts with the dash. A full path such as
    // dir / "-x.d88" starts with the folder and would not test the option parsing.
    ProcessResult dashed = RunProcess(D88LS_EXE, {"d88ls", "--", "-x.d88"}, InDir(dir.path()));
    EXPECT_EQ(dashed.exitCode, 0);
    EXPECT_EQ(dashed.out, ConsoleText("image 0: name \"DASH\" media 0x00 2D size 688\n"));
    WriteFile(dir / "-", D88Builder("MINUS").Build());
    ProcessResult minus = RunProcess(D88LS_EXE, {"d88ls", "-"}, InDir(dir.path()));
    EXPECT_EQ(minus.exitCode, 0);
    EXPECT_EQ(minus.out, ConsoleText("image 0: name \"MINUS\" media 0x00 2D size 688\n"));
}

// Each kind of failure keeps the same form of message on standard error, followed by its own
// reason, and gives exit code 1.
TEST_F(D88lsTest, UnopenableFiles) {
    ProcessResult missing = RunProcess(D88LS_EXE, {"d88ls", dir / "missing.d88"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, ConsoleText("d88ls: cannot open " + dir / "missing.d88" +
                                       ": No such file or directory\n"));
#ifndef _WIN32  // a directory cannot be opened as a stream there at all
    // On POSIX systems a folder can be opened for reading and just the read fails, yet the message
    // expected is that of a failed open.
    ProcessResult folder = RunProcess(D88LS_EXE, {"d88ls", dir.path()});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_EQ(folder.err, "d88ls: cannot open " + dir.path() + ": Is a directory\n");
    // A FIFO with no writer would block an open for ever.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ProcessResult fifo = RunProcess(D88LS_EXE, {"d88ls", dir / "fifo"});
    EXPECT_EQ(fifo.exitCode, 1);
    EXPECT_EQ(fifo.err, "d88ls: cannot open " + dir / "fifo" + ": not a regular file\n");
#endif
}

// Each name opens its own file; paths are printed as the console shows them.
TEST_F(D88lsTest, FileNamesInAnyScriptAndLongPaths) {
    std::vector<std::string> names = ScriptFileNames();
    names.push_back(LongRelativePath());
    // The long path includes folders, which must exist before WriteFile can create the file in the
    // last of them.
    std::filesystem::create_directories(PathOf(dir / LongRelativePath()).parent_path());
    // All files are written before any is listed, and each image is named after its index. If two
    // names led to the same file, the later write would replace the earlier, and the earlier index
    // would then show the wrong NAME.
    for (std::size_t i = 0; i < names.size(); ++i)
        WriteFile(dir / names[i], D88Builder("NAME" + std::to_string(i)).Build());
    for (std::size_t i = 0; i < names.size(); ++i) {
        ProcessResult result = RunProcess(D88LS_EXE, {"d88ls", dir / names[i]});
        EXPECT_EQ(result.exitCode, 0) << names[i];
        EXPECT_EQ(result.out, ConsoleText("image 0: name \"NAME" + std::to_string(i) +
                                          "\" media 0x00 2D size 688\n"));
    }
    // Listing one file prints no path, so an error message is needed to see how a non-ASCII path
    // is printed. The escapes keep the name independent of the source file's encoding.
    std::string missing = dir / (u8"\u30c7\u30a3\u30b9\u30af-missing.d88");
    ProcessResult result = RunProcess(D88LS_EXE, {"d88ls", missing});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, ConsoleText("d88ls: cannot open " + InAnsiCodePage(missing) +
                                      ": No such file or directory\n"));
}

// Two files get headings, a name's newline is escaped in its heading, and
// with 2>&1 the error for a file comes after the listings before it.
TEST_F(D88lsTest, HeadingsAndTheOrderOfErrors) {
    WriteFile(dir / "a.d88", D88Builder("A").Build());
#ifndef _WIN32  // no newline in a Windows name
    const std::string odd = "b\n.d88";
    // The backslash here is a literal one: the heading shows \x0A as four characters, so a newline
    // in a name cannot split the heading or imitate a line of the listing.
    const std::string oddHeading = dir / "b\\x0A.d88:\n";
#else
    const std::string odd = "b.d88";
    const std::string oddHeading = dir / "b.d88:\n";
#endif
    WriteFile(dir / odd, D88Builder("B").Build());
    ProcessResult two = RunProcess(D88LS_EXE, {"d88ls", dir / "a.d88", dir / odd});
    EXPECT_EQ(two.exitCode, 0);
    EXPECT_EQ(two.out,
              ConsoleText(dir / "a.d88" + ":\nimage 0: name \"A\" media 0x00 2D size 688\n\n" +
                          oddHeading + "image 0: name \"B\" media 0x00 2D size 688\n"));

    // With both streams in one file, the order of the text is the order of the writes. A listing
    // still held in the standard output buffer when the error is written would come out after it
    // and fail the comparison.
    ProcessOptions merged;
    merged.stderrToStdout = true;
    ProcessResult both =
        RunProcess(D88LS_EXE, {"d88ls", dir / "a.d88", dir / "missing.d88", dir / "a.d88"}, merged);
    EXPECT_EQ(both.exitCode, 1);
    const std::string listing = dir / "a.d88" + ":\nimage 0: name \"A\" media 0x00 2D size 688\n";
    // The blank line comes after the error message, so it belongs to the start of the next listing
    // rather than the end of the one before.
    EXPECT_EQ(both.out, ConsoleText(listing + "d88ls: cannot open " + dir / "missing.d88" +
                                    ": No such file or directory\n\n" + listing));
}

// Every field of the JSON form, exactly: reserved bytes in hex, track
// offsets from the image's start, names' control bytes escaped, and a path
// that is not UTF-8 given as U+FFFD.
TEST_F(D88lsTest, JsonFieldsExactly) {
    Bytes first = D88Builder("A").Build();
    Bytes second = D88Builder("N\x01\x7F").AddTrack(3, {{1, 0, 2, 1, Bytes(256, 0)}}).Build();
    // The first and the fifth reserved byte are set, so the expected AB00000001 pins both ends of
    // the field. The sector's header lies right after the image header, as track 3 is the only
    // track.
    second[kImageHeaderSize + kSectorReservedOffset] = 0xAB;
    second[kImageHeaderSize + kSectorReservedOffset + 4] = 0x01;
#ifndef _WIN32
    const std::string name = "\xC0\xAF\x1F.d88";  // overlong "/", then a control byte
    const std::string shown = "\xEF\xBF\xBD\xEF\xBF\xBD\\u001f.d88";
#else
    const std::string name = "j.d88";
    const std::string shown = "j.d88";
#endif
    WriteFile(dir / name, Join({first, second}));
    ProcessResult result = RunProcess(D88LS_EXE, {"d88ls", "--json", dir / name});
    EXPECT_EQ(result.exitCode, 0);
    const std::string path = JsonEscapedPath(dir.path()) + "/" + shown;
    // The second image starts at 688, so the file's size is 688 + 960 = 1648. A track's offset
    // counts from its image (688), but data_offset counts from the start of the file: 688 + 688 +
    // 16 = 1392. The name is escaped twice, first to \x01 as in the text listing and then with its
    // backslash doubled for JSON; name_hex keeps the raw bytes.
    EXPECT_EQ(
        result.out,
        ConsoleText(
            "{\"path\":\"" + path +
            "\",\"size\":1648,\"images\":["
            "{\"index\":0,\"offset\":0,\"name\":\"A\",\"name_hex\":\"41\",\"media\":0,"
            "\"media_label\":\"2D\",\"write_protect\":0,\"disk_size\":688,\"table_entries\":164,"
            "\"plausible\":true,"
            "\"notes\":[],\"tracks\":[]},"
            "{\"index\":1,\"offset\":688,\"name\":\"N\\\\x01\\\\x7F\",\"name_hex\":\"4E017F\","
            "\"media\":0,\"media_label\":\"2D\",\"write_protect\":0,\"disk_size\":960,"
            "\"table_entries\":164,\"plausible\":true,\"notes\":[],\"tracks\":[{\"track\":3,"
            "\"offset\":688,"
            "\"sectors\":[{\"c\":1,\"h\":0,\"r\":2,\"n\":1,\"sector_count\":1,\"density\":0,"
            "\"deleted\":0,\"status\":0,\"reserved\":\"AB00000001\",\"data_size\":256,"
            "\"data_offset\":1392,\"read_size\":256,\"held_size\":256,\"repeat\":false,\"flags\":[]"
            ","
            "\"state\":\"ok\"}],\"more\":false,\"walks_into\":null}]}],\"notes\":[]}\n"));
}

#ifndef _WIN32
TEST_F(D88lsTest, ListingThatCannotBeWrittenFails) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // The disk itself is sound, so a failure can come from the output alone.
    WriteFile(dir / "disk.d88", StandardDisk(2).Build());
    ProcessOptions options;
    options.stdoutFile = "/dev/full";
    ProcessResult result = RunProcess(D88LS_EXE, {"d88ls", dir / "disk.d88"}, options);
    EXPECT_EQ(result.exitCode, 1);
    // Standard error is not sent to /dev/full, so the message still gets through with the system's
    // reason for the failed write.
    EXPECT_EQ(result.err, "d88ls: cannot write to standard output: No space left on device\n");
}
#endif

}  // namespace
