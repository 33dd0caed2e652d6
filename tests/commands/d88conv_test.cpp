// d88conv run as a process: the lines it prints, what it refuses and why,
// and the files it leaves, byte for byte.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/d88_layout.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

// The sign is kept as a string because it takes two bytes in UTF-8. Converting puts it wherever a
// shape is written with a plain x.
const std::string kTimes = "\u00D7";

// Each test gets a fixture, and so a scratch folder, of its own. Inputs are written into it, Conv
// runs the program there, and the exit code, both streams and the files are then compared with
// values worked out from the builder's sectors. Inputs and outputs share the folder, so an
// expected listing has to name the inputs too.
class D88ConvTest : public ::testing::Test {
  protected:
    // The caller gives only what follows the program's name; argv[0] is fixed here. The run starts
    // in the scratch folder, so bare file names work and appear unchanged in the messages
    // compared.
    ProcessResult Conv(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"d88conv"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess(D88CONV_EXE, all, InDir(dir.path()));
    }
    ScratchDir dir;
};

// "converting IN image I "NAME" (2D, 30×2×5×1024) to OUT"
std::string Converting(const std::string& in, int image, const std::string& name,
                       const std::string& out, const std::string& shape = "2HD, 30x2x5x1024") {
    // Only the shape is rewritten: an x in a file's name, as in x.d88, must stay as it is.
    std::string text = shape;
    // Each search starts again at the front, which ends only because the sign put in holds no x
    // byte. The default shape takes three rounds.
    for (std::size_t at; (at = text.find('x')) != std::string::npos;)
        text.replace(at, 1, kTimes);
    return "converting " + in + " image " + std::to_string(image) + " \"" + name + "\" (" + text +
           ") to " + out + "\n";
}

// The disk d88cut is made for, nameless, with sector (t, r) as sector makes
// it; 2HD, as its 1 KiB sectors say to a raw image.
Bytes Disk(const std::function<TestSector(int, int)>& sector) {
    // The media byte is set in the finished image, to match the 2HD that Converting expects by
    // default. A raw image stores no media type, so the round trip through one gives the same
    // bytes back only if this byte agrees with what is inferred.
    Bytes disk = DiskOf(sector, "").Build();
    disk[kMediaTypeOffset] = 0x20;
    return disk;
}

Bytes Disk() {
    return Disk([](int t, int r) { return DiskSector(t, r); });
}

// Through each format and back: the D88 file comes back byte for byte, and
// each step says what it converts, and nothing else.
TEST_F(D88ConvTest, ASoundDiskGoesThroughEveryFormatAndBack) {
    WriteFile(dir / "in.d88", Disk());
    for (const std::string out : {"out.2d", "out.imd", "out.hfe"}) {
        SCOPED_TRACE(out);
        ProcessResult there = Conv({"-o", out, "in.d88"});
        EXPECT_EQ(there.exitCode, 0);
        EXPECT_EQ(there.err, "");
        EXPECT_EQ(there.out, ConsoleText(Converting("in.d88", 0, "", out)));
        std::vector<std::string> back = {"-o", "back.d88", out};
        // A raw image is bare sector data, so the way back has to be told the shape; IMD and HFE
        // go without the option.
        if (out == "out.2d") back.insert(back.begin(), {"--geometry", "30,2,5,1024"});
        ProcessResult again = Conv(back);
        EXPECT_EQ(again.exitCode, 0);
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(again.out, ConsoleText(Converting(out, 0, "", "back.d88")));
        EXPECT_EQ(ReadFile(dir / "back.d88"), ReadFile(dir / "in.d88"));
    }
    // The raw file should be sector data alone, 60 tracks of 5 sectors, 307200 bytes. Track t is
    // cylinder t / 2, head t % 2, so counting t upwards takes both heads of a cylinder before the
    // next one.
    Bytes raw;
    for (int t = 0; t < 60; ++t) {
        for (int r = 1; r <= 5; ++r) {
            const Bytes sector = SectorPattern(t, r);
            raw.insert(raw.end(), sector.begin(), sector.end());
        }
    }
    EXPECT_EQ(ReadFile(dir / "out.2d"), raw);
}

// A deleted sector, a bad one, a missing one and a name: each format says
// what of them it cannot hold, and refuses; with --lossy it warns and writes.
TEST_F(D88ConvTest, ALossyConversionIsRefusedUnlessAgreed) {
    // Sector 3 of track 57 is not there at all.
    D88Builder disk("GAME", 0x20);
    for (int t = 0; t < 60; ++t) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 5; ++r) {
            if (t == 57 && r == 3) continue;
            sectors.push_back(t == 3 && r == 1   ? Deleted(DiskSector(t, r))
                              : t == 9 && r == 2 ? WithStatus(DiskSector(t, r), 0xB0)
                                                 : DiskSector(t, r));
        }
        disk.AddTrack(t, sectors);
    }
    WriteFile(dir / "in.d88", disk.Build());
    const std::string raw = "d88conv: raw cannot hold image 0";
    const std::vector<std::string> rawLosses = {
        raw + " track 3 sector 1,1,1,3: a deleted-data sector\n",
        raw + " track 9 sector 4,1,2,3: status 0xB0 (data CRC error)\n",
        raw + ": sector 28,1,3,3 of track 57 is missing\n",
    };
    // What a format has no field for is a note, told and never refused.
    struct Case {
        std::string out;
        std::string notes;
        std::vector<std::string> losses;
    };
    const Case cases[] = {
        {"out.2d", "d88conv: note: raw keeps no disk name (\"GAME\")\n", rawLosses},
        {"out.imd",
         "",
         {"d88conv: imd cannot hold image 0 track 3 sector 1,1,1,3: status 0x00, which comes "
          "back as 0x10\n"}},
        {"out.hfe",
         "d88conv: note: hfe keeps no disk name (\"GAME\")\n",
         {"d88conv: hfe cannot hold image 0 track 3 sector 1,1,1,3: status 0x00, which comes "
          "back as 0x10\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        std::string refused = c.notes;
        std::string warned = c.notes;
        for (const std::string& loss : c.losses) {
            refused += loss;
            warned += "d88conv: warning: " + loss.substr(std::string("d88conv: ").size());
        }
        ProcessResult result = Conv({"-o", c.out, "in.d88"});
        if (!c.losses.empty()) {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(
                result.err,
                ConsoleText(refused + "d88conv: nothing is written; --lossy converts even so\n"));
            EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"in.d88"});
        }
        ProcessResult lossy = Conv({"--lossy", "-o", c.out, "in.d88"});
        EXPECT_EQ(lossy.exitCode, 0);
        EXPECT_EQ(lossy.err, ConsoleText(warned));
        EXPECT_EQ(lossy.out, ConsoleText(Converting("in.d88", 0, "GAME", c.out)));
        std::filesystem::remove(PathOf(dir / c.out));
    }

    // What the raw image holds where nothing could be kept: the data as it
    // is, and --fill's byte for the missing sector.
    ASSERT_EQ(Conv({"--lossy", "--fill", "0x00", "-o", "out.2d", "in.d88"}).exitCode, 0);
    const Bytes image = ReadFile(dir / "out.2d");
    const std::size_t missingAt = (57 * 5 + 2) * 1024;
    EXPECT_EQ(Bytes(image.begin() + missingAt, image.begin() + missingAt + 1024), Bytes(1024, 0));
    const std::size_t badAt = (9 * 5 + 1) * 1024;
    EXPECT_EQ(Bytes(image.begin() + badAt, image.begin() + badAt + 1024), SectorPattern(9, 2));
}

// An IMD comment as ImageDisk writes one, long and of several lines: the
// name keeps its first line's first 16 bytes, and the rest is a note.
TEST_F(D88ConvTest, AnImdCommentBecomesTheName) {
    WriteFile(dir / "in.d88", Disk());
    ASSERT_EQ(Conv({"-o", "in.imd", "in.d88"}).exitCode, 0);
    Bytes imd = ReadFile(dir / "in.imd");
    const auto lineEnd = std::find(imd.begin(), imd.end(), '\n');
    const auto commentEnd = std::find(imd.begin(), imd.end(), 0x1A);
    ASSERT_LT(lineEnd, commentEnd + 1);
    const Bytes comment = ToBytes("Game disk 1 of 2, side A\r\nDumped in 1998\r\n");
    imd.erase(lineEnd + 1, commentEnd);
    imd.insert(std::find(imd.begin(), imd.end(), 0x1A), comment.begin(), comment.end());
    WriteFile(dir / "long.imd", imd);
    ProcessResult result = Conv({"-o", "out.d88", "long.imd"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err,
              ConsoleText("d88conv: note: long.imd: the disk name keeps \"Game disk 1 of "
                          "2\" of its IMD comment; 22 bytes more are not kept\n"));
    const Bytes out = ReadFile(dir / "out.d88");
    EXPECT_EQ(std::string(out.begin(), out.begin() + 17), std::string("Game disk 1 of 2\0", 17));
}

// A D88 file cut short, to a raw image's usual size: still a D88 file, and
// what its end took is a loss.
TEST_F(D88ConvTest, AD88CutShortIsStillAD88) {
    Bytes disk = StandardDisk(80).Build();
    disk[kMediaTypeOffset] = 0x20;
    const std::size_t whole = disk.size();
    disk.resize(327680);
    WriteFile(dir / "cut.d88", disk);
    ProcessResult raw = Conv({"-o", "out.2hd", "cut.d88"});
    EXPECT_EQ(raw.exitCode, 1);
    EXPECT_NE(raw.err.find(ConsoleText("d88conv: raw cannot hold image 0: its file holds 327680 of "
                                       "its " +
                                       std::to_string(whole) +
                                       " bytes: what lay past the end is missing\n")),
              std::string::npos)
        << raw.err;
    ProcessResult split = Conv({"-i", "0", "-o", "out.d88", "cut.d88"});
    EXPECT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(ReadFile(dir / "out.d88"), disk);
    // A disk_size of 2 GiB or more is told as the unsigned number it is.
    for (const std::uint32_t size : {0x80000000u, 0xFFFFFFFFu}) {
        Bytes huge = StandardDisk(80).Build();
        PutLE32(huge, kDiskSizeOffset, size);
        WriteFile(dir / "huge.d88", huge);
        ProcessResult told = Conv({"-o", "out.imd", "huge.d88"});
        EXPECT_EQ(told.exitCode, 1);
        EXPECT_NE(told.err.find(ConsoleText("imd cannot hold image 0: its file holds " +
                                            std::to_string(huge.size()) + " of its " +
                                            std::to_string(size) + " bytes:")),
                  std::string::npos)
            << told.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.imd"));
    }
    // One byte short: the last sector is short, and the image cut short.
    Bytes oneShort = Disk();
    const std::size_t full = oneShort.size();
    oneShort.pop_back();
    WriteFile(dir / "short.d88", oneShort);
    ProcessResult lossy = Conv({"--lossy", "-o", "out.2hd", "short.d88"});
    EXPECT_EQ(lossy.exitCode, 0);
    EXPECT_EQ(lossy.err, ConsoleText("d88conv: warning: raw cannot hold image 0: its file holds " +
                                     std::to_string(full - 1) + " of its " + std::to_string(full) +
                                     " bytes: what lay past the end is missing\n"
                                     "d88conv: warning: raw cannot hold image 0 track 59 sector "
                                     "29,1,5,3: it holds 1023 of 1024 bytes\n"));
}

// image with a FAT boot sector at its start, laid out as Microsoft's FAT
// description has it: one reserved sector, two FATs, 112 root entries.
Bytes WithBootSector(Bytes image, int sectorBytes, int sectors, int heads, int media, int total) {
    image[0] = 0xEB;
    image[1] = 0x3C;
    image[2] = 0x90;
    PutLE16(image, 0x0B, static_cast<std::uint16_t>(sectorBytes));
    image[0x0D] = 2;
    PutLE16(image, 0x0E, 1);
    image[0x10] = 2;
    PutLE16(image, 0x11, 112);
    PutLE16(image, 0x13, static_cast<std::uint16_t>(total));
    image[0x15] = static_cast<unsigned char>(media);
    PutLE16(image, 0x16, 2);
    PutLE16(image, 0x18, static_cast<std::uint16_t>(sectors));
    PutLE16(image, 0x1A, static_cast<std::uint16_t>(heads));
    return image;
}

// The geometry of a raw image is its size's, unless a plausible FAT boot
// sector names another of that size: a 320K DOS disk is no 2D one, though
// its size is. A size that two usual geometries share needs a boot sector;
// without one the user is asked.
TEST_F(D88ConvTest, ARawSizeReadTwoWays) {
    const Bytes k320(327680, 0xE5);
    const Bytes k640(655360, 0xE5);
    // A DOS 320K boot sector with one 16-bit field changed.
    const auto changed = [&k320](int offset, int value) {
        Bytes image = WithBootSector(k320, 512, 8, 2, 0xFF, 640);
        PutLE16(image, static_cast<std::size_t>(offset), static_cast<std::uint16_t>(value));
        return image;
    };
    const Bytes noRoot = changed(0x11, 0);
    const struct {
        const char* why;
        Bytes image;
        const char* shape;
    } cases[] = {
        {"a 2D disk", k320, "2D, 40x2x16x256"},
        {"DOS 320K", WithBootSector(k320, 512, 8, 2, 0xFF, 640), "2D, 40x2x8x512"},
        {"mkfs.fat's 320K", WithBootSector(k320, 512, 16, 2, 0xF8, 640), "2D, 40x2x8x512"},
        {"a total of another size", WithBootSector(k320, 512, 8, 2, 0xFF, 720), "2D, 40x2x16x256"},
        {"a media byte of no FAT disk", WithBootSector(k320, 512, 8, 2, 0x00, 640),
         "2D, 40x2x16x256"},
        {"no root folder", noRoot, "2D, 40x2x16x256"},
        // After 1 reserved sector, 2 FATs and 7 of the root folder, fsck.fat
        // asks for room for a cluster of 2.
        {"FATs that leave a cluster", changed(0x16, 315), "2D, 40x2x8x512"},
        {"FATs that leave no cluster", changed(0x16, 316), "2D, 40x2x16x256"},
        {"a root folder that leaves no cluster", changed(0x11, 65535), "2D, 40x2x16x256"},
        {"a 32-bit total",
         [&] {
             Bytes image = changed(0x13, 0);
             PutLE32(image, 0x20, 640);
             return image;
         }(),
         "2D, 40x2x8x512"},
        {"a 2D disk's boot sector", WithBootSector(k320, 256, 16, 2, 0xFE, 1280),
         "2D, 40x2x16x256"},
        {"DOS 640K", WithBootSector(k640, 512, 8, 2, 0xFB, 1280), "2DD, 80x2x8x512"},
        {"a 2DD disk's boot sector", WithBootSector(k640, 256, 16, 2, 0xFE, 2560),
         "2DD, 80x2x16x256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile(dir / "in.img", c.image);
        ProcessResult read = Conv({"-o", "out.d88", "in.img"});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(read.out, ConsoleText(Converting("in.img", 0, "", "out.d88", c.shape)));
        EXPECT_EQ(Conv({"-o", "back.img", "out.d88"}).exitCode, 0);
        EXPECT_EQ(ReadFile(dir / "back.img"), c.image);
    }
    for (const Bytes& plain : {k640, WithBootSector(k640, 512, 8, 2, 0xFB, 1281)}) {
        WriteFile(dir / "plain.img", plain);
        ProcessResult asked = Conv({"-o", "x.d88", "plain.img"});
        EXPECT_EQ(asked.exitCode, 1);
        EXPECT_EQ(
            asked.err,
            ConsoleText("d88conv: plain.img: its 655360 bytes are read 2 ways (80" + kTimes + "2" +
                        kTimes + "16" + kTimes + "256, 80" + kTimes + "2" + kTimes + "8" + kTimes +
                        "512), and no FAT boot sector tells which: give --geometry "
                        "C,H,S,SIZE\n"));
    }
}

// A raw image keeps no geometry: one whose size and first sector name
// another geometry than the one written says so, in a note.
TEST_F(D88ConvTest, ARawImageReadBackOtherwiseSaysSo) {
    const Bytes k320(327680, 0xE5);
    const Bytes dos = WithBootSector(k320, 512, 8, 2, 0xFF, 640);
    const std::string note = "d88conv: note: raw keeps no geometry: its tracks come back as ";
    const struct {
        const char* why;
        Bytes image;
        const char* geometry;
        std::string err;
    } cases[] = {
        {"8 of 512, no boot sector", k320, "40,2,8,512", note + "16 sectors of 256 bytes\n"},
        {"16 of 256, a 320K boot sector", dos, "40,2,16,256", note + "8 sectors of 512 bytes\n"},
        {"DOS 320K", dos, "40,2,8,512", ""},
        {"2D", k320, "40,2,16,256", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile(dir / "in.img", c.image);
        ASSERT_EQ(Conv({"--geometry", c.geometry, "-o", "in.d88", "in.img"}).exitCode, 0);
        ProcessResult back = Conv({"-o", "back.img", "in.d88"});
        EXPECT_EQ(back.exitCode, 0);
        EXPECT_EQ(back.err, ConsoleText(c.err));
        EXPECT_EQ(ReadFile(dir / "back.img"), c.image);
    }
}

#ifndef _WIN32
// 320K disks as mtools and dosfstools make them: each is read as DOS's
// 40x2x8x512, whatever its boot sector says of the tracks.
TEST_F(D88ConvTest, DosToolsMake320KDisks) {
    const struct {
        const char* tool;
        const char* command;
    } tools[] = {
        {"mformat",
         "dd if=/dev/zero of=in.img bs=1024 count=320 2>/dev/null && mformat -i in.img "
         "-f 320 ::"},
        {"mkfs.fat", "mkfs.fat -C in.img 320 >/dev/null"},
    };
    int tried = 0;
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.tool);
        if (!HaveCommand((std::string("command -v ") + tool.tool).c_str())) continue;
        ++tried;
        std::filesystem::remove(PathOf(dir / "in.img"));
        ASSERT_EQ(RunProcess("/bin/sh", {"sh", "-c", tool.command}, InDir(dir.path())).exitCode, 0);
        ProcessResult read = Conv({"-o", "out.d88", "in.img"});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(read.out, ConsoleText(Converting("in.img", 0, "", "out.d88", "2D, 40x2x8x512")));
    }
    if (tried == 0) GTEST_SKIP() << "neither mformat nor mkfs.fat is installed";
}
#endif

// A split in one command: an OUT with a %d names one file per image, each
// image's bytes as they are; -i still picks one; any other % is refused.
TEST_F(D88ConvTest, ASplitInOneCommand) {
    std::vector<Bytes> images;
    for (const char* name : {"ONE", "TWO", "THREE"}) {
        D88Builder disk(name);
        disk.AddTrack(0, {DiskSector(0, 1)});
        images.push_back(disk.Build());
    }
    WriteFile(dir / "all.d88", Join(images));
    ProcessResult split = Conv({"-o", "disk-%02d.d88", "all.d88"});
    EXPECT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(split.err, "");
    std::string lines;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "disk-0" + std::to_string(i) + ".d88";
        EXPECT_EQ(ReadFile(dir / name), images[static_cast<std::size_t>(i)]) << name;
        lines += Converting("all.d88", i,
                            i == 0   ? "ONE"
                            : i == 1 ? "TWO"
                                     : "THREE",
                            name, "2D, 1x2x1x1024");
    }
    EXPECT_EQ(split.out, ConsoleText(lines));
    ProcessResult one = Conv({"-i", "2", "-o", "only-%d.d88", "all.d88"});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(ReadFile(dir / "only-2.d88"), images[2]);
    const std::vector<std::string> before = ListDir(dir.path());
    for (const char* pattern : {"x-%s.d88", "x-%d-%d.d88", "x-%0d.d88", "100%.d88", "x-%%.d88"}) {
        SCOPED_TRACE(pattern);
        ProcessResult refused = Conv({"-o", pattern, "all.d88"});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, ConsoleText(std::string("d88conv: ") + pattern +
                                           ": OUT takes one %d, %3d or %03d for a split, and no "
                                           "other %\n"));
    }
    // A file the pattern names that is an IN is refused before any is written.
    WriteFile(dir / "part1.d88", images[1]);
    ProcessResult itself = Conv({"-o", "part%d.d88", "all.d88", "part1.d88"});
    EXPECT_EQ(itself.exitCode, 1);
    EXPECT_EQ(itself.err,
              ConsoleText("d88conv: part1.d88 is an IN: OUT must be another file; nothing is "
                          "written\n"));
    EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "part0.d88")));
    EXPECT_EQ(ListDir(dir.path()).size(), before.size() + 1);
}

// An image that is only its header, its end exactly at the header's: an
// image of its own in a split and a join, before another and last.
TEST_F(D88ConvTest, AnImageThatIsOnlyItsHeaderGoesOver) {
    const Bytes empty = D88Builder("EMPTY").Build();
    ASSERT_EQ(empty.size(), static_cast<std::size_t>(kImageHeaderSize));
    const Bytes one = D88Builder("ONE").AddTrack(0, {DiskSector(0, 1)}).Build();
    WriteFile(dir / "all.d88", Join({one, empty, one, empty}));
    ProcessResult split = Conv({"-o", "x-%d.d88", "all.d88"});
    EXPECT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(split.err, "");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ReadFile(dir / ("x-" + std::to_string(i) + ".d88")), i % 2 == 0 ? one : empty);
    ProcessResult join = Conv({"-o", "both.d88", "x-1.d88", "all.d88"});
    EXPECT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(ReadFile(dir / "both.d88"), Join({empty, one, empty, one, empty}));
}

// The 0x1A bytes some tools add after the last image are no image: a join
// leaves them out, so that the next image follows the last one at once.
TEST_F(D88ConvTest, AJoinLeavesTheEndOfFileFillOut) {
    const Bytes one = Disk();
    WriteFile(dir / "one.d88", Join({one, Bytes(700, 0x1A)}));
    WriteFile(dir / "two.d88", one);
    ASSERT_EQ(Conv({"-o", "both.d88", "one.d88", "two.d88"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "both.d88"), Join({one, one}));
}

// Bytes after a file's last image that are no image (fewer than a header),
// or an image its file cut short, would put the next IN's image where OUT's
// chain holds none: a join refuses them, naming the bytes; as the last IN
// they go over as they are.
TEST_F(D88ConvTest, AJoinRefusesWhatWouldHideTheNextImage) {
    const Bytes one = Disk();
    const std::string at = [&] {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(one.size()));
        return std::string(text);
    }();
    Bytes cut = one;
    cut.resize(one.size() - 1);
    const std::string after =
        " after its last image are no image: joined, the next IN's image "
        "would follow them, where OUT holds none\n";
    const struct {
        Bytes file;
        std::string why;
    } cases[] = {
        {Join({one, Bytes(1, 0x00)}),
         "1 byte at " + at +
             " after its last image is no image: joined, the next IN's image would follow it, "
             "where OUT holds none\n"},
        {Join({one, Bytes(1, 0x1A), Bytes(1, 0x00)}), "2 bytes at " + at + after},
        {Join({one, Bytes(687, 0x00)}), "687 bytes at " + at + after},
        {cut,
         "image 0 runs 1 byte past the file's end: joined, the next IN's image would begin inside "
         "it, where OUT holds none\n"},
    };
    WriteFile(dir / "two.d88", one);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile(dir / "one.d88", c.file);
        ProcessResult refused = Conv({"-o", "both.d88", "one.d88", "two.d88"});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, ConsoleText("d88conv: one.d88: " + c.why));
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"one.d88", "two.d88"}));
        ProcessResult last = Conv({"-o", "both.d88", "two.d88", "one.d88"});
        EXPECT_EQ(last.exitCode, 0) << last.err;
        EXPECT_EQ(ReadFile(dir / "both.d88"), Join({one, c.file}));
        std::filesystem::remove(PathOf(dir / "both.d88"));
    }
}

// The reader takes 64 images of a file: a join to more is refused, and so
// is a file that holds more, but for one of its first 64 by -i, which is
// that image alone.
TEST_F(D88ConvTest, SixtyFourImagesAreTheMost) {
    std::vector<Bytes> images;
    for (int i = 0; i < 65; ++i)
        images.push_back(
            D88Builder("I" + std::to_string(i)).AddTrack(0, {DiskSector(0, 1)}).Build());
    WriteFile(dir / "64.d88", Join(std::vector<Bytes>(images.begin(), images.end() - 1)));
    WriteFile(dir / "65.d88", Join(images));
    WriteFile(dir / "1.d88", images[0]);
    // 63 images, the last stepping back to the first: the index repeats
    // itself, and holds no more.
    Bytes loop = Join(std::vector<Bytes>(images.begin(), images.begin() + 63));
    const auto back = static_cast<std::uint32_t>(-static_cast<std::int64_t>(62 * images[0].size()));
    PutLE32(loop, 62 * images[0].size() + kDiskSizeOffset, back);
    WriteFile(dir / "loop.d88", loop);
    char steps[160];
    std::snprintf(steps, sizeof steps,
                  "d88conv: loop.d88: image 62's disk_size 0x%08X steps back: where the image "
                  "ends cannot be told\n",
                  static_cast<unsigned>(back));
    const std::vector<std::string> before = ListDir(dir.path());
    const std::string more =
        "d88conv: 65.d88: holds more than the 64 images d88conv reads of a file: nothing is "
        "written; -i N takes one of the first 64\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-o", "x.d88", "64.d88", "1.d88"},
         "d88conv: a D88 OUT holds at most 64 images, and 65 are given\n"},
        {{"-o", "x.d88", "1.d88", "64.d88", "1.d88"},
         "d88conv: a D88 OUT holds at most 64 images, and 66 are given\n"},
        {{"-o", "x.d88", "65.d88"}, more},
        {{"-o", "x-%d.d88", "65.d88"}, more},
        {{"-o", "x.d88", "1.d88", "65.d88"}, more},
        {{"-o", "x.d88", "loop.d88"}, steps},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        ProcessResult result = Conv(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, ConsoleText(c.err));
        EXPECT_EQ(ListDir(dir.path()), before);
    }
    ProcessResult last = Conv({"-i", "63", "-o", "x-%d.d88", "65.d88"});
    EXPECT_EQ(last.exitCode, 0) << last.err;
    EXPECT_EQ(ReadFile(dir / "x-63.d88"), images[63]);
    ProcessResult all = Conv({"-o", "x.d88", "64.d88"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(ReadFile(dir / "x.d88"), ReadFile(dir / "64.d88"));
}

// Tracks 0 to 4 are bad throughout, which makes 25 losses: the sectors of tracks 0 to 3 fill the
// twenty lines and the other five are only counted. The disk has no name, since a name is a loss
// of its own and would upset the count.
TEST_F(D88ConvTest, AtMostTwentyLossesAreListed) {
    WriteFile(dir / "in.d88", Disk([](int t, int r) {
                  return t < 5 ? WithStatus(DiskSector(t, r), 0xB0) : DiskSector(t, r);
              }));
    ProcessResult result = Conv({"-o", "out.2d", "in.d88"});
    EXPECT_EQ(result.exitCode, 1);
    std::string expected;
    for (int t = 0; t < 4; ++t) {
        for (int r = 1; r <= 5; ++r)
            expected += "d88conv: raw cannot hold image 0 track " + std::to_string(t) + " sector " +
                        std::to_string(t / 2) + "," + std::to_string(t % 2) + "," +
                        std::to_string(r) + ",3: status 0xB0 (data CRC error)\n";
    }
    EXPECT_EQ(result.err,
              ConsoleText(expected + "d88conv: ... and 5 more\n"
                                     "d88conv: nothing is written; --lossy converts even so\n"));
}

// Three files joined into one, then each image split out again: the inputs
// come back byte for byte, and d88ls lists the join's images in order.
TEST_F(D88ConvTest, AJoinThenSplitsGiveTheInputsBack) {
    const std::vector<std::string> names = {"ONE", "TWO", "THREE"};
    std::vector<Bytes> inputs;
    for (std::size_t i = 0; i < names.size(); ++i) {
        D88Builder disk(names[i]);
        // The images get 4, 5 and 6 tracks, so their lengths differ and a split that began or
        // ended in the wrong place could not match. Five tracks are reported as 3x2 below: a
        // cylinder with one head in use counts whole.
        for (int t = 0; t < static_cast<int>(4 + i); ++t)
            disk.AddTrack(t, {DiskSector(t, 1), DiskSector(t, 2), DiskSector(t, 3)});
        inputs.push_back(disk.Build());
        WriteFile(dir / (names[i] + ".d88"), inputs.back());
    }
    ProcessResult join = Conv({"-o", "all.d88", "ONE.d88", "TWO.d88", "THREE.d88"});
    EXPECT_EQ(join.exitCode, 0);
    EXPECT_EQ(join.err, "");
    EXPECT_EQ(join.out,
              ConsoleText(Converting("ONE.d88", 0, "ONE", "all.d88", "2D, 2x2x3x1024") +
                          Converting("TWO.d88", 0, "TWO", "all.d88", "2D, 3x2x3x1024") +
                          Converting("THREE.d88", 0, "THREE", "all.d88", "2D, 3x2x3x1024")));
    // A join is the inputs laid end to end with nothing rewritten, which works because a D88 track
    // table counts from the start of its own image.
    EXPECT_EQ(ReadFile(dir / "all.d88"), Join(inputs));
    ProcessResult listing = RunProcess(D88LS_EXE, {"d88ls", "all.d88"}, InDir(dir.path()));
    std::string heads;
    std::size_t at = 0;
    for (std::size_t end; (end = listing.out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = listing.out.substr(at, end - at);
        const std::size_t name = line.find(": name ");
        // Cutting each line before " media" keeps this test independent of what d88ls prints after
        // the name, and lines without a name are passed over.
        if (name != std::string::npos) heads += line.substr(0, line.find(" media")) + "\n";
    }
    EXPECT_EQ(heads, "image 0: name \"ONE\"\nimage 1: name \"TWO\"\nimage 2: name \"THREE\"\n");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string out = "split" + std::to_string(i) + ".d88";
        // -i counts from 0, so the index into inputs is the image number as well.
        ProcessResult split = Conv({"-i", std::to_string(i), "-o", out, "all.d88"});
        EXPECT_EQ(split.exitCode, 0) << split.err;
        EXPECT_EQ(ReadFile(dir / out), inputs[i]);
    }
}

// Each refusal has its reason on standard error, exit 1, and writes nothing.
TEST_F(D88ConvTest, RefusalsSayWhy) {
    WriteFile(dir / "one.d88", Disk());
    WriteFile(dir / "two.d88", Join({Disk(), Disk()}));
    WriteFile(dir / "odd.bin", Bytes(1000, 0));
    WriteFile(dir / "cut.imd", ToBytes("IMD 1.18: 01/01/2000 00:00:00\r\n"));
    // Image 1's disk_size steps back into image 0.
    Bytes back = Join({Disk(), Disk()});
    PutLE32(back, Disk().size() + kDiskSizeOffset, 0xFFFFFF00);
    WriteFile(dir / "back.d88", back);
    // Image 1's disk_size ends inside its own header.
    Bytes inside = Join({Disk(), Disk(), Disk()});
    PutLE32(inside, Disk().size() + kDiskSizeOffset, kImageHeaderSize - 1);
    WriteFile(dir / "inside.d88", inside);
    const std::vector<std::string> before = ListDir(dir.path());
    const std::string stepsBack =
        "d88conv: back.d88: image 1's disk_size 0xFFFFFF00 steps back: where the image ends "
        "cannot be told\n";
    const std::string geometry =
        "d88conv: --geometry is C,H,S,SIZE: up to 82 cylinders, 1 or 2 heads, up to 255 sectors "
        "of 128 to 8192 bytes\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-o", "x.xyz", "one.d88"},
         "d88conv: x.xyz: OUT's extension names no format: give -f FORMAT\n"},
        {{"-f", "zip", "-o", "x", "one.d88"}, "d88conv: FORMAT is d88, raw, imd or hfe\n"},
        {{"-i", "x", "-o", "x.d88", "one.d88"}, "d88conv: -i takes an image number, 0 to 63\n"},
        {{"--geometry", "40,2,16", "-o", "x.d88", "odd.bin"}, geometry},
        {{"--geometry", "40,2,16,300", "-o", "x.d88", "odd.bin"}, geometry},
        {{"--media", "3HD", "-o", "x.d88", "odd.bin"},
         "d88conv: --media is 2D, 2DD, 2HD, 1D or 1DD\n"},
        {{"--fill", "256", "--lossy", "-o", "x.2d", "one.d88"},
         "d88conv: --fill takes a byte, 0 to 255 or 0x00 to 0xFF\n"},
        {{"-i", "0", "-o", "x.d88", "one.d88", "two.d88"},
         "d88conv: -i takes an image of one IN; a join takes every image of every IN\n"},
        {{"-o", "x.2d", "two.d88"},
         "d88conv: raw holds one disk, and 2 are given: choose one with -i N\n"},
        {{"-o", "x.imd", "one.d88", "one.d88"}, "d88conv: imd holds one disk, and 2 are given\n"},
        {{"-i", "5", "-o", "x.d88", "two.d88"},
         "d88conv: two.d88: holds 2 images, and -i asks for image 5\n"},
        {{"-o", "x.d88", "odd.bin"},
         "d88conv: odd.bin: its 1000 bytes are no usual raw image's size: give --geometry "
         "C,H,S,SIZE\n"},
        {{"--geometry", "40,2,16,256", "-o", "x.d88", "odd.bin"},
         "d88conv: odd.bin: its 1000 bytes are not the 327680 of the geometry given\n"},
        {{"-o", "x.d88", "cut.imd"},
         "d88conv: cut.imd: not a readable imd file: its comment never ends\n"},
        {{"-o", "x.d88", "none.d88"}, "d88conv: cannot open none.d88: No such file or directory\n"},
        {{"-o", "x.d88", "one.d88", "none.d88"},
         "d88conv: cannot open none.d88: No such file or directory\n"},
        {{"-o", "x.d88", "one.d88", "--lossy"},
         "d88conv: cannot open --lossy: No such file or directory\n"},
        {{"-o", "one.d88", "one.d88"},
         "d88conv: one.d88 is an IN: OUT must be another file; nothing is written\n"},
        {{"--lossy", "-f", "raw", "-o", "two.d88", "two.d88"},
         "d88conv: two.d88 is an IN: OUT must be another file; nothing is written\n"},
        {{"-i", "1", "-o", "x.d88", "back.d88"}, stepsBack},
        {{"-o", "x.d88", "back.d88"}, stepsBack},
        {{"-o", "x-%d.d88", "inside.d88"},
         "d88conv: inside.d88: image 1's disk_size 0x000002AF is smaller than its header: where "
         "the image ends cannot be told\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        ProcessResult result = Conv(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, ConsoleText(c.err));
        EXPECT_EQ(ListDir(dir.path()), before);
    }
    ProcessResult usage = Conv({"one.d88"});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_EQ(usage.err.rfind("Usage: ", 0), 0u) << usage.err;
}

#ifndef _WIN32
// OUT that is an IN by another name, a link or a hard link, is refused too.
TEST_F(D88ConvTest, AnInByAnotherNameIsNoOut) {
    WriteFile(dir / "two.d88", Join({Disk(), Disk()}));
    std::filesystem::create_symlink("two.d88", PathOf(dir / "link.d88"));
    std::filesystem::create_hard_link(PathOf(dir / "two.d88"), PathOf(dir / "hard.d88"));
    const Bytes before = ReadFile(dir / "two.d88");
    for (const char* out : {"link.d88", "hard.d88", "./two.d88"}) {
        SCOPED_TRACE(out);
        ProcessResult result = Conv({"-i", "1", "-o", out, "two.d88"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, std::string("d88conv: ") + out +
                                  " is an IN: OUT must be another file; nothing is written\n");
        EXPECT_EQ(ReadFile(dir / "two.d88"), before);
    }
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"hard.d88", "link.d88", "two.d88"}));
}

// Two files of a split that links make one file, there or not yet, would
// leave only the last image in it: refused before any is written. Hard
// links are names of their own, each replaced by a file of its own.
TEST_F(D88ConvTest, TwoFilesOfASplitAreNeverOne) {
    std::vector<Bytes> images;
    for (const char* name : {"ONE", "TWO", "THREE"})
        images.push_back(D88Builder(name).AddTrack(0, {DiskSector(0, 1)}).Build());
    WriteFile(dir / "all.d88", Join(images));
    const Bytes old = ToBytes("the old file");
    const std::string refused =
        "d88conv: d-2.d88 is d-0.d88 too: each image of a split needs a file of its own; nothing "
        "is written\n";
    for (const bool there : {true, false}) {
        for (const char* link : {"t.d88", "./t.d88"}) {
            SCOPED_TRACE(std::string(link) + (there ? " there" : " not there"));
            if (there) WriteFile(dir / "t.d88", old);
            std::filesystem::create_symlink("t.d88", PathOf(dir / "d-0.d88"));
            std::filesystem::create_symlink(link, PathOf(dir / "d-2.d88"));
            const std::vector<std::string> before = ListDir(dir.path());
            ProcessResult result = Conv({"-o", "d-%d.d88", "all.d88"});
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, refused);
            EXPECT_EQ(ListDir(dir.path()), before);
            if (there) {
                EXPECT_EQ(ReadFile(dir / "t.d88"), old);
            }
            for (const char* name : {"d-0.d88", "d-2.d88", "t.d88"})
                std::filesystem::remove(PathOf(dir / name));
        }
    }
    WriteFile(dir / "t.d88", old);
    for (const char* name : {"d-0.d88", "d-1.d88"})
        std::filesystem::create_hard_link(PathOf(dir / "t.d88"), PathOf(dir / name));
    ProcessResult hard = Conv({"-o", "d-%d.d88", "all.d88"});
    EXPECT_EQ(hard.exitCode, 0) << hard.err;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFile(dir / ("d-" + std::to_string(i) + ".d88")),
                  images[static_cast<std::size_t>(i)]);
    EXPECT_EQ(ReadFile(dir / "t.d88"), old);
}

// A later file of a split whose folder is not there, or is a file, cannot
// be written: found before any file is.
TEST_F(D88ConvTest, ASplitFileInNoFolderIsFoundFirst) {
    std::vector<Bytes> images;
    for (const char* name : {"ONE", "TWO", "THREE"})
        images.push_back(D88Builder(name).AddTrack(0, {DiskSector(0, 1)}).Build());
    WriteFile(dir / "all.d88", Join(images));
    WriteFile(dir / "file", ToBytes("a file"));
    std::filesystem::create_directory(PathOf(dir / "in0"));
    std::filesystem::create_symlink("none/x.d88", PathOf(dir / "d-2.d88"));
    std::filesystem::create_symlink("file/x.d88", PathOf(dir / "e-1.d88"));
    const std::vector<std::string> before = ListDir(dir.path());
    const struct {
        const char* out;
        std::string err;
    } cases[] = {
        {"in%d/x.d88", "d88conv: cannot write in1/x.d88: No such file or directory\n"},
        {"d-%d.d88", "d88conv: cannot write d-2.d88: No such file or directory\n"},
        {"e-%d.d88", "d88conv: cannot write e-1.d88: Not a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        ProcessResult result = Conv({"-o", c.out, "all.d88"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ListDir(dir.path()), before);
        EXPECT_TRUE(std::filesystem::is_empty(PathOf(dir / "in0")));
    }
}

// A file far larger than any disk of another format is refused before it
// is read into memory (a sparse file: nothing is written to the disk).
TEST_F(D88ConvTest, AHugeFileIsNoDisk) {
    WriteFile(dir / "huge.img", {});
    std::filesystem::resize_file(PathOf(dir / "huge.img"), std::uintmax_t{600} << 20);
    ProcessResult result = Conv({"-o", "x.d88", "huge.img"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "d88conv: huge.img: its 629145600 bytes are more than any raw image, IMD or HFE "
              "file holds\n");
}
#endif

TEST_F(D88ConvTest, ADryRunWritesNothing) {
    WriteFile(dir / "in.d88", Disk());
    ProcessResult result = Conv({"--dry-run", "-o", "out.hfe", "in.d88"});
    EXPECT_EQ(result.exitCode, 0);
    // The line printed is the one a real run prints; only the folder tells the two apart.
    EXPECT_EQ(result.out, ConsoleText(Converting("in.d88", 0, "", "out.hfe")));
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"in.d88"});
}

#ifndef _WIN32
// Each call the writer makes fails once, at each of its calls in turn: OUT
// is the old file or the whole new one, and the exit status says which.
TEST_F(D88ConvTest, FailedSystemCallsNeverTearOut) {
    if (!HaveCommand("strace -V")) GTEST_SKIP() << "strace is not installed";
    WriteFile(dir / "in.d88", Disk());
    // An undisturbed run supplies the bytes a good OUT must have. Its file is removed again
    // because the listings below allow only in.d88 and out.2d.
    ASSERT_EQ(Conv({"-o", "new.2d", "in.d88"}).exitCode, 0);
    const Bytes fresh = ReadFile(dir / "new.2d");
    std::filesystem::remove(PathOf(dir / "new.2d"));
    const Bytes old = ToBytes("the old OUT");
    for (const char* call : {"write", "fsync", "rename", "openat", "read"}) {
        // strace fails just the nth call of the process, counting those made while it is being
        // loaded. Where fewer than n are made nothing fails, and the run must end with the new
        // file in place.
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE(std::string(call) + " call " + std::to_string(n));
            // An earlier round may have replaced OUT, and without the old content back in place a
            // kept file could not be told from a new one.
            WriteFile(dir / "out.2d", old);
            // The trace goes to /dev/null and -qq quietens strace's notices, which keeps them out
            // of result.err. Leak detection is off because LeakSanitizer does not work under
            // ptrace, which strace uses.
            ProcessResult result =
                RunProcess("/usr/bin/env",
                           {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o",
                            "/dev/null", "-e", std::string("trace=") + call, "-e",
                            std::string("inject=") + call + ":error=EIO:when=" + std::to_string(n),
                            D88CONV_EXE, "-o", "out.2d", "in.d88"},
                           InDir(dir.path()));
            const Bytes now = ReadFile(dir / "out.2d");
            // This comes before the sanitizer's way out, so that no run, however it ended, may
            // leave a temporary file.
            EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"in.d88", "out.2d"}));
            // A sanitizer's runtime whose own reads failed ends the run its own way.
            if (result.err.find("Sanitizer") != std::string::npos) continue;
            // Exit 3 is grouped with 0: after either, the new file must be in place and whole.
            if (result.exitCode == 0 || result.exitCode == 3) {
                EXPECT_EQ(now, fresh);
            } else {
                // 1, or 127 where a sanitizer's build cannot even be loaded.
                EXPECT_EQ(now, old);
                EXPECT_NE(result.err, "");
            }
        }
    }
}

// A split whose third file fails: the two before it are written, the rest
// are as they were, the status is 2 and a line names each; a failure at the
// first file, or a target that cannot be written, leaves nothing new.
TEST_F(D88ConvTest, ASplitCutShortNamesWhatItWrote) {
    if (!HaveCommand("strace -V")) GTEST_SKIP() << "strace is not installed";
    std::vector<Bytes> images;
    std::string announced;  // the lines of the first three files
    for (int i = 0; i < 4; ++i) {
        D88Builder disk("D" + std::to_string(i));
        disk.AddTrack(0, {DiskSector(0, 1)});
        images.push_back(disk.Build());
        if (i < 3)
            announced += Converting("all.d88", i, "D" + std::to_string(i),
                                    "disk-0" + std::to_string(i) + ".d88", "2D, 1x2x1x1024");
    }
    WriteFile(dir / "all.d88", Join(images));
    const Bytes old = ToBytes("an earlier split's file");
    const auto split = [&](const std::string& call, int n) {
        return RunProcess(
            "/usr/bin/env",
            {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
             "trace=" + call, "-e", "inject=" + call + ":error=EIO:when=" + std::to_string(n),
             D88CONV_EXE, "-o", "disk-%02d.d88", "all.d88"},
            InDir(dir.path()));
    };
    const struct {
        const char* call;
        int n;
    } kLaterFailures[] = {{"rename", 3}, {"fsync", 5}};  // each file syncs itself and its folder
    for (const auto& failure : kLaterFailures) {
        SCOPED_TRACE(failure.call);
        WriteFile(dir / "disk-03.d88", old);
        ProcessResult cut = split(failure.call, failure.n);
        EXPECT_EQ(cut.exitCode, 2);
        EXPECT_EQ(cut.out, ConsoleText(announced));
        EXPECT_EQ(cut.err,
                  "d88conv: cannot write disk-02.d88: Input/output error\n"
                  "d88conv: the split stopped part-way: written: disk-00.d88, disk-01.d88; not "
                  "written: disk-02.d88, disk-03.d88\n");
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"all.d88", "disk-00.d88",
                                                                 "disk-01.d88", "disk-03.d88"}));
        EXPECT_EQ(ReadFile(dir / "disk-00.d88"), images[0]);
        EXPECT_EQ(ReadFile(dir / "disk-01.d88"), images[1]);
        EXPECT_EQ(ReadFile(dir / "disk-03.d88"), old);
        for (const char* name : {"disk-00.d88", "disk-01.d88"})
            std::filesystem::remove(PathOf(dir / name));
    }
    // A dry run writes nothing, wherever it stops: its second line failing
    // names no file written.
    ProcessResult dry =
        RunProcess("/usr/bin/env",
                   {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null",
                    "-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=2", D88CONV_EXE,
                    "--dry-run", "-o", "disk-%02d.d88", "all.d88"},
                   InDir(dir.path()));
    EXPECT_EQ(dry.exitCode, 1);
    EXPECT_EQ(dry.err, "d88conv: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"all.d88", "disk-03.d88"}));
    ProcessResult first = split("rename", 1);
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_EQ(first.err, "d88conv: cannot write disk-00.d88: Input/output error\n");
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"all.d88", "disk-03.d88"}));
    std::filesystem::create_directory(PathOf(dir / "disk-02.d88"));
    ProcessResult folder = Conv({"-o", "disk-%02d.d88", "all.d88"});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(folder.err, "d88conv: cannot write disk-02.d88: Is a directory\n");
    EXPECT_EQ(ListDir(dir.path()),
              (std::vector<std::string>{"all.d88", "disk-02.d88", "disk-03.d88"}));
    EXPECT_EQ(ReadFile(dir / "disk-03.d88"), old);
}

// A signal ends a split: the file it comes to, when others follow, is
// finished first, whether it comes before the rename or after it (when the
// writer would let it pass and the split go on); the last file's new file
// it removes. Nothing else is left.
TEST_F(D88ConvTest, ASignalEndsASplit) {
    if (!HaveCommand("strace -V")) GTEST_SKIP() << "strace is not installed";
    std::vector<Bytes> images;
    for (int i = 0; i < 4; ++i)
        images.push_back(
            D88Builder("D" + std::to_string(i)).AddTrack(0, {DiskSector(0, 1)}).Build());
    WriteFile(dir / "all.d88", Join(images));
    const struct {
        int fsync;    // each file syncs itself, then its folder
        int written;  // the files there after it
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {6, 3}, {7, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("fsync " + std::to_string(c.fsync));
        ProcessResult result = RunProcess(
            "/usr/bin/env",
            {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
             "trace=fsync", "-e", "inject=fsync:signal=TERM:when=" + std::to_string(c.fsync),
             D88CONV_EXE, "-o", "disk-%02d.d88", "all.d88"},
            InDir(dir.path()));
        EXPECT_NE(result.exitCode, 0);
        std::vector<std::string> left = {"all.d88"};
        for (int i = 0; i < c.written; ++i)
            left.push_back("disk-0" + std::to_string(i) + ".d88");
        const std::vector<std::string> there = ListDir(dir.path());
        EXPECT_EQ(there, left);
        for (std::size_t i = 1; i < there.size(); ++i) {
            if (i < left.size() && there[i] == left[i]) {
                EXPECT_EQ(ReadFile(dir / there[i]), images[i - 1]) << there[i];
            }
            std::filesystem::remove(PathOf(dir / there[i]));
        }
    }
}

// A read of the new file that fails while it is read back: the copy is not
// trusted, and OUT stays as it was.
TEST_F(D88ConvTest, ACopyThatCannotBeReadBackReplacesNothing) {
    if (!HaveCommand("strace -V")) GTEST_SKIP() << "strace is not installed";
    WriteFile(dir / "in.d88", Disk());
    WriteFile(dir / "out.2d", ToBytes("the old OUT"));
    const std::string trace = dir / "trace.txt";
    auto traced = [&](const std::vector<std::string>& strace) {
        std::vector<std::string> args = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f",
                                         "-qq"};
        args.insert(args.end(), strace.begin(), strace.end());
        args.insert(args.end(), {D88CONV_EXE, "-o", "out.2d", "in.d88"});
        return RunProcess("/usr/bin/env", args, InDir(dir.path()));
    };
    ASSERT_EQ(traced({"-y", "-o", trace, "-e", "trace=read"}).exitCode, 0);
    int first = 0;
    int n = 0;
    for (const std::string& line : SplitLines(ReadFile(trace))) {
        if (line.find("read(") == std::string::npos) continue;
        ++n;
        if (first == 0 && line.find("/.out.2d.d88conv-") != std::string::npos) first = n;
    }
    std::filesystem::remove(PathOf(trace));
    ASSERT_GT(first, 0);
    WriteFile(dir / "out.2d", ToBytes("the old OUT"));
    ProcessResult result = traced({"-o", "/dev/null", "-e", "trace=read", "-e",
                                   "inject=read:error=EIO:when=" + std::to_string(first)});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "d88conv: cannot read the new out.2d: Input/output error\n");
    EXPECT_EQ(ReadFile(dir / "out.2d"), ToBytes("the old OUT"));
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"in.d88", "out.2d"}));
}
#endif

}  // namespace
