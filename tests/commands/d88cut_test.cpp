// d88cut run as a process in a scratch folder: exact output bytes, exit code
// and the files it leaves.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "disk/d88_layout.h"
#include "tests/support/d88_builder.h"
#include "tests/support/file_names.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"

namespace {

// These are in the order d88cut works, PROG first, while kAllFiles has the same five names in the
// sorted order of a folder listing.
const std::string kAllLines =
    "cutting ... PROG\ncutting ... MUS00\ncutting ... MUS01\ncutting ... MUS02\n"
    "cutting ... MUS03\n";

// How the C library words the failure to create a file where a directory is.
#ifdef _WIN32
const char kIsADirectory[] = "Permission denied";
#else
const char kIsADirectory[] = "Is a directory";
#endif

const std::vector<std::string> kAllFiles = {"MUS00", "MUS01", "MUS02", "MUS03", "PROG"};

// Pairs of track and sector in reading order. PROG starts at sector 3 of track 8 and runs over two
// track ends to sector 4 of track 10: 3 + 5 + 4 = 12 sectors, the 12288 bytes that the short-read
// warnings name.
const std::vector<std::pair<int, int>> kProgSectors = {{8, 3},  {8, 4},  {8, 5},  {9, 1},
                                                       {9, 2},  {9, 3},  {9, 4},  {9, 5},
                                                       {10, 1}, {10, 2}, {10, 3}, {10, 4}};

// A disk of the kind d88cut is made for: tracks 0 to 59, sectors 1 to 5.
D88Builder Disk(const std::vector<std::pair<int, int>>& missing = {}) {
    // The builder is returned, not its bytes, so a test can still replace tracks or table entries
    // before Build. The pairs in missing are track and sector.
    return StandardDisk(60, missing);
}

// The program runs in work while the disks Cut writes lie in inputs, so Files() lists what the
// runs have left and not their input. A typical test builds a disk, hands it to Cut, and compares
// both streams and the files; ExpectFullCut keeps the good result in one place.
class D88CutTest : public ::testing::Test {
  protected:
    // args begins with argv[0], because UsageErrors varies the program's name and once leaves it
    // out altogether.
    ProcessResult Run(const std::vector<std::string>& args) {
        return RunProcess(D88CUT_EXE, args, InDir(work.path()));
    }
    // Each call writes over the same disk.d88, so a test can cut several disks in turn, or run
    // again on the last one through DiskPath().
    ProcessResult Cut(const Bytes& disk) {
        WriteFile(DiskPath(), disk);
        return Run({"d88cut", DiskPath()});
    }
    std::string DiskPath() const { return inputs / "disk.d88"; }
    Bytes Output(const std::string& name) const { return ReadFile(work / name); }
    std::vector<std::string> Files() const { return ListDir(work.path()); }

    // This is also the map of the blocks that the damage tests rely on. MUS00 and MUS01 are one
    // sector each, MUS02 and MUS03 two, and MUS03 crosses from the last sector of track 57 to the
    // first of track 58.
    void ExpectFullCut() {
        EXPECT_EQ(Files(), kAllFiles);
        EXPECT_EQ(Output("PROG"), Concat(kProgSectors));
        EXPECT_EQ(Output("MUS00"), Concat({{57, 1}}));
        EXPECT_EQ(Output("MUS01"), Concat({{57, 2}}));
        EXPECT_EQ(Output("MUS02"), Concat({{57, 3}, {57, 4}}));
        EXPECT_EQ(Output("MUS03"), Concat({{57, 5}, {58, 1}}));
    }

    ScratchDir work;
    ScratchDir inputs;
};

TEST_F(D88CutTest, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string usage;
    };
    // The usage line repeats argv[0] as it was given, path and all, and falls back on the plain
    // name when there is none.
    const Case cases[] = {
#ifndef _WIN32  // Windows always gives a program its own path as argv[0]
        {{}, "Usage: d88cut [d88file]\n"},
#endif
        {{"d88cut"}, "Usage: d88cut [d88file]\n"},
        {{"./bin/d88cut", "a.d88", "b.d88"}, "Usage: ./bin/d88cut [d88file]\n"},
        {{u8"caf\u00e9/d88cut"}, "Usage: " + InAnsiCodePage(u8"caf\u00e9/d88cut") + " [d88file]\n"},
    };
    for (const Case& c : cases) {
        ProcessResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, ConsoleText(c.usage));
    }
    EXPECT_TRUE(Files().empty());
}

// The options every program here has, and the file names that look like one.
TEST_F(D88CutTest, OptionsAndUsageAsEveryProgramHasThem) {
    const std::string usage = "Usage: d88cut [d88file]\n";
    ProcessResult version = Run({"d88cut", "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, ConsoleText(std::string("d88cut ") + D88CUT_VERSION + "\n"));
    ProcessResult help = Run({"d88cut", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Only the start of the help is compared, so the text after the usage line can change freely.
    EXPECT_EQ(help.out.rfind(ConsoleText(usage), 0), 0u);
    ProcessResult bogus = Run({"d88cut", "--bogus", "x.d88"});
    EXPECT_EQ(bogus.exitCode, 1);
    EXPECT_EQ(bogus.out, "");
    // x.d88 does not exist, yet no open failure is reported: the option is refused before the file
    // is looked for.
    EXPECT_EQ(bogus.err, ConsoleText("d88cut: unknown option --bogus\n" + usage));
    EXPECT_TRUE(Files().empty());
    // A lone "-" is a file's name, and "--" lets one begin with "-".
    ProcessResult dash = Run({"d88cut", "-"});
    EXPECT_EQ(dash.exitCode, 1);
    // The work folder has no file called "-", so the open fails; standard input is not read in its
    // place.
    EXPECT_EQ(dash.err, ConsoleText(kOpenFailure));
    // The disk goes into the work folder because only a bare name can begin with "-" there. It is
    // written after the check for an empty folder, which it would break.
    WriteFile(work / "-disk.d88", Disk().Build());
    ProcessResult named = Run({"d88cut", "--", "-disk.d88"});
    EXPECT_EQ(named.exitCode, 0);
    EXPECT_EQ(named.out, ConsoleText(kAllLines));
}

TEST_F(D88CutTest, UnopenableFiles) {
    std::vector<std::string> paths = {inputs / "missing.d88", inputs.path()};
#ifndef _WIN32
    // A FIFO with no writer would block an open for ever.
    ASSERT_EQ(mkfifo((inputs / "fifo").c_str(), 0600), 0);
    paths.push_back(inputs / "fifo");
#endif
    // A missing file, a folder and a FIFO all get the same message and exit code. For the FIFO,
    // that the run ends at all is part of the check.
    for (const std::string& path : paths) {
        ProcessResult result = Run({"d88cut", path});
        EXPECT_EQ(result.exitCode, 1) << path;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, ConsoleText(kOpenFailure));
    }
    EXPECT_TRUE(Files().empty());
}

#ifndef _WIN32
// On a terminal whose locale is UTF-8 the message is UTF-8, which it can
// show; redirected it stays Shift_JIS, whatever the locale.
TEST_F(D88CutTest, OpenFailureOnAUtf8Terminal) {
    if (!CanOpenTerminal()) GTEST_SKIP() << "no terminal can be opened here";
    const std::string utf8 =
        u8"\u30d5\u30a1\u30a4\u30eb\u3092\u30aa\u30fc\u30d7\u30f3\u3067\u304d"
        u8"\u307e\u305b\u3093.";
    struct Case {
        bool terminal;
        const char* locale;
        std::string err;
    };
    // UTF-8 needs both the terminal and the locale; with either one absent the message stays
    // Shift_JIS. The "\r\n" is the terminal's doing, as it turns a newline into CR LF, so the C
    // row takes the newline off kOpenFailure and puts the pair on.
    const Case cases[] = {
        {true, "C.UTF-8", utf8 + "\r\n"},
        {true, "C", kOpenFailure.substr(0, kOpenFailure.size() - 1) + "\r\n"},
        {false, "C.UTF-8", kOpenFailure},
    };
    for (const Case& c : cases) {
        ProcessOptions options;
        options.stderrTerminal = c.terminal;
        options.locale = c.locale;
        ProcessResult result = RunProcess(D88CUT_EXE, {"d88cut", inputs / "missing.d88"}, options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.err) << c.locale << (c.terminal ? " terminal" : "");
    }
}
#endif

TEST_F(D88CutTest, FileNamesInAnyScriptAndLongPaths) {
    std::vector<std::string> names = ScriptFileNames();
    names.push_back(LongRelativePath());
    // The long path has folders in it, which must exist before its file can be written.
    std::filesystem::create_directories(PathOf(inputs / LongRelativePath()).parent_path());
    // Only cafe.d88 holds the blocks, so that café.d88 cannot pass for it.
    for (const std::string& name : names)
        WriteFile(inputs / name, name == "cafe.d88" ? Disk().Build() : Disk({{8, 3}}).Build());
    // This is a second loop so that all the files exist before the first is opened. Were é taken
    // for e, café.d88 would print PROG's line too; its own disk lacks sector 3 of track 8, where
    // PROG begins, and so gives four lines.
    for (const std::string& name : names) {
        ProcessResult result = Run({"d88cut", inputs / name});
        EXPECT_EQ(result.exitCode, 0) << name;
        EXPECT_EQ(result.out,
                  ConsoleText(name == "cafe.d88" ? kAllLines
                                                 : "cutting ... MUS00\ncutting ... MUS01\n"
                                                   "cutting ... MUS02\ncutting ... MUS03\n"))
            << name;
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(D88CutTest, FilesWithoutTheBlocksGiveNoOutput) {
    // An empty file, one too short for an image header, an image without tracks, and a disk that
    // lacks just the first sector of each of the five items. Having nothing to cut is no error:
    // the exit code is 0 and both streams stay empty.
    const Bytes cases[] = {{},
                           Bytes(100, 0),
                           D88Builder().Build(),
                           Disk({{8, 3}, {57, 1}, {57, 2}, {57, 3}, {57, 5}}).Build()};
    for (const Bytes& disk : cases) {
        ProcessResult result = Cut(disk);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_TRUE(Files().empty());
}

TEST_F(D88CutTest, FullDiskGivesAllFiveFiles) {
    ProcessResult result = Cut(Disk().Build());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, ConsoleText(kAllLines));
    EXPECT_EQ(result.err, "");
    ExpectFullCut();
}

TEST_F(D88CutTest, SecondRunReplacesTheFilesWithTheSame) {
    // PROG is there before the first cut and all five files before the second, so both runs have
    // to replace what they find, not add to it.
    WriteFile(work / "PROG", ToBytes("an older and longer file that must be emptied first"));
    ASSERT_EQ(Cut(Disk().Build()).exitCode, 0);
    ProcessResult again = Run({"d88cut", DiskPath()});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, ConsoleText(kAllLines));
    ExpectFullCut();
}

TEST_F(D88CutTest, MissingFirstSectorSkipsTheItemAndKeepsItsFile) {
    // An item is judged by its first sector. Without sector 5 of track 57 MUS03 is not begun,
    // though its second sector is on the disk, and the file already there is neither emptied nor
    // removed. No warning is given either.
    WriteFile(work / "MUS03", ToBytes("kept"));
    ProcessResult result = Cut(Disk({{57, 5}}).Build());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(
        result.out,
        ConsoleText("cutting ... PROG\ncutting ... MUS00\ncutting ... MUS01\ncutting ... MUS02\n"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Output("MUS03"), ToBytes("kept"));
}

TEST_F(D88CutTest, PartialItemIsPaddedWithZerosAndWarned) {
    // Here MUS03's first sector is present and its second missing, so the item is cut. The file
    // keeps its full 2048 bytes and the exit code stays 0, which leaves the warning as the only
    // sign that half of it is filler.
    ProcessResult result = Cut(Disk({{58, 1}}).Build());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, ConsoleText(kAllLines));
    EXPECT_EQ(result.err,
              ConsoleText("d88cut: warning: MUS03: only 1024 of 2048 bytes could be read\n"));
    EXPECT_EQ(Output("MUS02"), Concat({{57, 3}, {57, 4}}));
    EXPECT_EQ(Output("MUS03"), Join({Concat({{57, 5}}), Bytes(1024, 0)}));
}

TEST_F(D88CutTest, ShortSectorKeepsItsBytesAndIsCounted) {
    D88Builder disk = Disk();
    std::vector<TestSector> track10;
    for (int r = 1; r <= 5; ++r)
        track10.push_back(DiskSector(10, r, r == 4 ? 512 : 1024));
    // Index 3 is sector 4, the last of PROG. It is short and has a bad status as well, so two
    // warnings are due, the status first.
    track10[3] = WithStatus(track10[3], 0xB0);
    // This takes the place of the track 10 that Disk() has already put in the builder.
    disk.AddTrack(10, track10);

    ProcessResult result = Cut(disk.Build());
    EXPECT_EQ(result.out, ConsoleText(kAllLines));
    EXPECT_EQ(result.err,
              ConsoleText("d88cut: warning: PROG: sector 5,0,4,3 of track 10 has status "
                          "0xB0 (data CRC error)\n"
                          "d88cut: warning: PROG: only 11776 of 12288 bytes could be "
                          "read\n"));
    std::vector<std::pair<int, int>> fullSectors(kProgSectors.begin(), kProgSectors.end() - 1);
    // Eleven whole sectors and half of the twelfth make 11 * 1024 + 512 = 11776 bytes; 512 zeros
    // bring the file up to 12288.
    EXPECT_EQ(Output("PROG"),
              Join({Concat(fullSectors), SectorPattern(10, 4, 512), Bytes(512, 0)}));
}

// Where a table entry or disk_size sends a read off its track, the cut and
// its warnings follow the same walk: what the read delivered is what the file
// holds, and every sector it came from is warned of.
TEST_F(D88CutTest, ReadsThatLeaveTheirTrackAreToldAsRead) {
    // Tracks follow the image header one after another, so a track's start is a plain
    // multiplication. That holds only while all earlier tracks have five full sectors, as they do
    // for the tracks asked for here: the one short sector is in track 10 itself, behind its start.
    const std::int32_t kTrackBytes = 5 * (kSectorHeaderSize + 1024);
    auto trackStart = [&](int track) { return kImageHeaderSize + track * kTrackBytes; };
    const std::string w = "d88cut: warning: ";

    // Track 100's entry points at track 9's third header.
    D88Builder intoNine = DiskOf([](int t, int r) {
        return t == 9 && r == 4 ? WithStatus(DiskSector(t, r), 0xB0) : DiskSector(t, r);
    });
    // Two sectors on from the track's start is the header of sector 3. Sector 4, the one with the
    // bad status, lies beyond the stray entry, and must still be read and be named as track 9's.
    intoNine.SetTrackOffset(100, trackStart(9) + 2 * (kSectorHeaderSize + 1024));
    // Track 100's entry points into track 10, whose sector 4 is short.
    D88Builder intoTen =
        DiskOf([](int t, int r) { return DiskSector(t, r, t == 10 && r == 4 ? 512 : 1024); });
    // One sector on is the header of sector 2, so the short sector 4 again lies beyond the stray
    // entry. Its 512 bytes must still be counted.
    intoTen.SetTrackOffset(100, trackStart(10) + kSectorHeaderSize + 1024);
    // disk_size ends where track 58 begins; its entry, equal to disk_size,
    // still names it.
    D88Builder endsAt58 = DiskOf([](int t, int r) {
        return t == 58 && r == 1 ? WithStatus(DiskSector(t, r), 0xA0) : DiskSector(t, r);
    });
    // All of track 58 now lies past the stated end, yet MUS03's second sector is expected from
    // there, together with its warning.
    endsAt58.SetDiskSize(trackStart(58));
    // Track 58's sector 1 is found but gives nothing: nothing of it is in
    // MUS03, so its status is no warning of MUS03's.
    D88Builder emptyAt58 = DiskOf([](int t, int r) {
        return t == 58 && r == 1 ? WithStatus(DiskSector(t, r, 0), 0xB0) : DiskSector(t, r);
    });

    struct Case {
        const char* what;
        Bytes disk;
        std::string err;
        std::string file;
        Bytes bytes;
    };
    std::vector<std::pair<int, int>> progFull(kProgSectors.begin(), kProgSectors.end() - 1);
    const Case cases[] = {
        {"a stray entry into track 9", intoNine.Build(),
         w + "PROG: sector 4,1,4,3 of track 9 has status 0xB0 (data CRC error)\n", "PROG",
         Concat(kProgSectors)},
        {"a stray entry into track 10", intoTen.Build(),
         w + "PROG: only 11776 of 12288 bytes could be read\n", "PROG",
         Join({Concat(progFull), SectorPattern(10, 4, 512), Bytes(512, 0)})},
        {"an empty sector at track 58", emptyAt58.Build(),
         w + "MUS03: only 1024 of 2048 bytes could be read\n", "MUS03",
         Join({Concat({{57, 5}}), Bytes(1024, 0)})},
        {"disk_size at track 58", endsAt58.Build(),
         w + "MUS03: sector 29,0,1,3 of track 58 has status 0xA0 (ID CRC error)\n", "MUS03",
         Concat({{57, 5}, {58, 1}})},
    };
    // Every disk here still gives all five progress lines. Standard error is compared whole, so a
    // warning too many about another item fails the case as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult result = Cut(c.disk);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, ConsoleText(kAllLines));
        EXPECT_EQ(result.err, ConsoleText(c.err));
        EXPECT_EQ(Output(c.file), c.bytes);
    }
}

// Copies of a sector's ID after the sector itself, with other contents.
TestSector Copy(int track, int r) {
    // The ID and the size stay the same and only the data differs, so that using the copy in place
    // of the first sector would show in the file cut.
    TestSector copy = DiskSector(track, r);
    copy.data.assign(copy.data.size(), 0xEE);
    return copy;
}

TEST_F(D88CutTest, SuspectSectorsAreWarnedOfInTheOrderRead) {
    D88Builder disk = Disk();
    // PROG begins at sector 3, so the bad status of sector 1 must go without a warning, while
    // sectors 3, 4 and 5 each get one.
    disk.AddTrack(8, {WithStatus(DiskSector(8, 1), 0xB0), DiskSector(8, 2),  // not in a block
                      WithStatus(DiskSector(8, 3), 0x10), WithStatus(DiskSector(8, 4), 0xA0),
                      WithStatus(DiskSector(8, 5), 0xB0)});
    // Sector 4 has both a bad status and a deleted mark. They are separate things in the sector's
    // header, and each gives a line of its own.
    disk.AddTrack(9, {WithStatus(DiskSector(9, 1), 0xE0), WithStatus(DiskSector(9, 2), 0xF0),
                      WithStatus(DiskSector(9, 3), 0x55),
                      Deleted(WithStatus(DiskSector(9, 4), 0xB0)), DiskSector(9, 5), Copy(9, 5)});
    // Two copies of sector 1 stand apart from it and from each other. They must be found wherever
    // they are on the track and give one line that says 3, not a line for each copy.
    disk.AddTrack(10, {Deleted(WithStatus(DiskSector(10, 1), 0xB0)), DiskSector(10, 2), Copy(10, 1),
                       DiskSector(10, 3), DiskSector(10, 4), Copy(10, 1), DiskSector(10, 5)});
    // MUS03 starts at the missing sector 5 and says nothing of track 58.
    disk.AddTrack(57, {DiskSector(57, 1), Deleted(DiskSector(57, 2)), DiskSector(57, 3),
                       DiskSector(57, 4), Copy(57, 1)});
    disk.AddTrack(58, {WithStatus(DiskSector(58, 1), 0xB0)});

    ProcessResult result = Cut(disk.Build());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(
        result.out,
        ConsoleText("cutting ... PROG\ncutting ... MUS00\ncutting ... MUS01\ncutting ... MUS02\n"));
    const std::string w = "d88cut: warning: ";
    // For one sector the order is status, deleted mark, then the number of copies. Sectors follow
    // as they are read, and items as they are cut.
    EXPECT_EQ(
        result.err,
        ConsoleText(w + "PROG: sector 4,0,3,3 of track 8 has status 0x10 (deleted data)\n" + w +
                    "PROG: sector 4,0,4,3 of track 8 has status 0xA0 (ID CRC error)\n" + w +
                    "PROG: sector 4,0,5,3 of track 8 has status 0xB0 (data CRC error)\n" + w +
                    "PROG: sector 4,1,1,3 of track 9 has status 0xE0 (no address mark)\n" + w +
                    "PROG: sector 4,1,2,3 of track 9 has status 0xF0 (no data mark)\n" + w +
                    "PROG: sector 4,1,3,3 of track 9 has status 0x55 (unknown)\n" + w +
                    "PROG: sector 4,1,4,3 of track 9 has status 0xB0 (data CRC error)\n" + w +
                    "PROG: sector 4,1,4,3 of track 9 is marked deleted\n" + w +
                    "PROG: track 9 holds 2 sectors with ID 4,1,5,3; the first was used\n" + w +
                    "PROG: sector 5,0,1,3 of track 10 has status 0xB0 (data CRC error)\n" + w +
                    "PROG: sector 5,0,1,3 of track 10 is marked deleted\n" + w +
                    "PROG: track 10 holds 3 sectors with ID 5,0,1,3; the first was used\n" + w +
                    "MUS00: track 57 holds 2 sectors with ID 28,1,1,3; the first was used\n" + w +
                    "MUS01: sector 28,1,2,3 of track 57 is marked deleted\n"));
    // None of the warnings alters the data: a suspect sector is used as it stands, and of several
    // with one ID the first.
    EXPECT_EQ(Output("PROG"), Concat(kProgSectors));
    EXPECT_EQ(Output("MUS00"), Concat({{57, 1}}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"MUS00", "MUS01", "MUS02", "PROG"}));
}

TEST_F(D88CutTest, UncreatableOutputIsReportedAndTheRunGoesOn) {
    // A folder in PROG's place cannot be opened for writing. PROG's progress line still appears
    // and the exit code is still 0, so standard error alone tells of the failure.
    std::filesystem::create_directory(work / "PROG");
    ProcessResult result = Cut(Disk().Build());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, ConsoleText(kAllLines));
    EXPECT_EQ(result.err,
              ConsoleText(std::string("d88cut: cannot create PROG: ") + kIsADirectory + "\n"));
    EXPECT_TRUE(std::filesystem::is_directory(work / "PROG"));
    EXPECT_EQ(Output("MUS03"), Concat({{57, 5}, {58, 1}}));
}

#ifndef _WIN32
TEST_F(D88CutTest, FullDeviceIsReportedAndTheRunGoesOn) {
    // /dev/full can be opened like a file, but refuses what is written to it with the error for a
    // full disk.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // PROG is larger than a stream buffer, so its write fails; MUS01 fails
    // only when it is flushed at close.
    std::filesystem::create_symlink("/dev/full", work / "PROG");
    std::filesystem::create_symlink("/dev/full", work / "MUS01");
    ProcessResult result = Cut(Disk().Build());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, ConsoleText(kAllLines));
    // One failure comes in the middle of writing and the other at close, yet both are worded alike
    // and each file is named once.
    EXPECT_EQ(result.err, ConsoleText("d88cut: cannot write PROG: No space left on device\n"
                                      "d88cut: cannot write MUS01: No space left on device\n"));
    // MUS00 is cut between the two failures and MUS03 after both, so neither failure may spoil a
    // later file.
    EXPECT_EQ(Output("MUS00"), Concat({{57, 1}}));
    EXPECT_EQ(Output("MUS03"), Concat({{57, 5}, {58, 1}}));
}

TEST_F(D88CutTest, ClosedStandardOutputIsReportedAndNothingLeaksIntoTheFiles) {
    // Cut takes no process options, so its two steps are written out here to run with streams
    // closed.
    WriteFile(DiskPath(), Disk().Build());
    ProcessOptions options;
    options.workDir = work.path();
    options.closeStdout = true;
    // With standard input closed as well, the D88 file takes descriptor 0
    // and each output file descriptor 1, where a late progress line would go.
    options.closeStdin = true;
    ProcessResult result = RunProcess(D88CUT_EXE, {"d88cut", DiskPath()}, options);
    EXPECT_EQ(result.exitCode, 0);
    std::string expected;
    // One message for the lost progress line of each of the five items; none of them stops the run
    // or changes its exit code.
    for (int i = 0; i < 5; ++i)
        expected += "d88cut: cannot write to standard output: Bad file descriptor\n";
    EXPECT_EQ(result.err, ConsoleText(expected));
    // A progress line that had gone into descriptor 1 while an output file held it would show here
    // as wrong bytes in that file.
    ExpectFullCut();
}
#endif  // Windows has neither a full device nor descriptors that a file can take over

}  // namespace
