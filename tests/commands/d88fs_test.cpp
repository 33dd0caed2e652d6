// d88fs run as a process: disks laid out in code (damaged where a test
// says), and disks made by mtools, read back by mtools, sleuthkit and
// fsck.fat where they are installed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/fs_images.h"
#include "tests/support/process.h"

namespace {

// Fills a file with bytes that depend on position and seed. The i / 251 term matters: i * 7 alone
// repeats every 256 bytes, so the 512-byte sectors of a file would all be alike and a swapped or
// repeated one would go unnoticed. With seed 1, byte 0 is 13 and byte 512 is 15.
Bytes Pattern(std::size_t size, int seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(
            (i * 7 + static_cast<std::size_t>(seed) * 13 + i / 251) & 0xFF);
    return bytes;
}

class D88fsTest : public ::testing::Test {
  protected:
    // Puts the program's name first, as argv[0], and runs the command in the scratch folder.
    // Arguments may therefore be paths under dir or bare names such as out.d88, which resolve
    // there.
    ProcessResult Fs(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"d88fs"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess(D88FS_EXE, all, InDir(dir.path()));
    }
    // Writes the image into the scratch folder and returns its path for use as an operand. The
    // default name is the same each time, so a loop over cases overwrites its last disk; pass
    // another name to keep both.
    std::string Disk(const Bytes& d88, const std::string& name = "disk.d88") {
        WriteFile(dir / name, d88);
        return dir / name;
    }
    // googletest builds a new fixture for each TEST_F, so nothing written here reaches another
    // test. Cases looped over inside one test do share it, and see what earlier cases left.
    ScratchDir dir;
};

// The FAT disk of the damage cases: a sound file, and BIG.BIN of three
// clusters (clusters 3 to 5: logical sectors 16 to 21).
FatDisk TwoFiles() {
    FatDisk fat;
    // The order is relied on. SOUND.TXT takes root slot 0 and cluster 2, so BIG.BIN gets slot 1
    // and clusters 3 to 5 (1,024 + 1,024 + 952 bytes). Other tests address these by number, and
    // count on slot 2 and cluster 6 being the first free ones.
    fat.AddFile("SOUND   TXT", Pattern(100, 1));
    fat.AddFile("BIG     BIN", Pattern(3000, 2));
    return fat;
}

TEST_F(D88fsTest, ListsAFatDiskWithDatesSizesAndTheFreeSpace) {
    FatDisk fat = TwoFiles();
    const std::string disk = Disk(RawToD88(fat.Raw(), kShape720K));
    ProcessResult result = Fs({"ls", disk});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    // The free figure recurs through the tests: 720K has 713 clusters of 1,024 bytes, the two
    // files hold 1 + 3 of them, and 709 * 1,024 is 726,016. Files count by their recorded size in
    // the total, but by whole clusters in the free space.
    EXPECT_EQ(result.out, ConsoleText("SOUND.TXT            100  1995-04-01 12:34\n"
                                      "BIG.BIN            3,000  1995-04-01 12:34\n"
                                      "2 files, 3,100 bytes; 726,016 bytes free\n"));
}

// Each damage: the warnings name the file and the sector, the sound file
// gets none, the file is still written at its full size, exit 0.
TEST_F(D88fsTest, DamageIsNamedFileBySectorAndTheBytesStillCome) {
    struct Case {
        const char* what;
        Damage damage;
        std::string warning;
        const char* state;
    };
    // Damage is given by logical sector, counted from 0, while the warnings name the sector's own
    // ID. With 9 sectors a track, 18 is the first sector of track 2: cylinder 1, head 0, record 1,
    // size code 2 (512 bytes). Sectors 18 and 19 are cluster 4, so only BIG.BIN is hit. In the
    // last case both faults are warned of, but the one state shown is bad, not deleted.
    const Case cases[] = {
        {"crc", Damage{{{18, 0xB0}}, {}, {}},
         "d88fs: warning: BIG.BIN: sector 1,0,1,2 of track 2 has status 0xB0 (data CRC error)\n",
         "bad"},
        {"missing", Damage{{}, {19}, {}},
         "d88fs: warning: BIG.BIN: sector 1,0,2,2 of track 2 is missing\n", "missing"},
        {"deleted", Damage{{}, {}, {18}},
         "d88fs: warning: BIG.BIN: sector 1,0,1,2 of track 2 is marked deleted\n", "deleted"},
        {"bad and deleted", Damage{{{18, 0xB0}}, {}, {18}},
         "d88fs: warning: BIG.BIN: sector 1,0,1,2 of track 2 has status 0xB0 (data CRC error)\n"
         "d88fs: warning: BIG.BIN: sector 1,0,1,2 of track 2 is marked deleted\n",
         "bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FatDisk fat = TwoFiles();
        const std::string disk = Disk(RawToD88(fat.Raw(), kShape720K, c.damage));
        // No names are given, so get takes the files of the disk, in the folder's order. Damage
        // alone does not make it fail: the warnings go to the error stream and the exit status
        // stays 0.
        ProcessResult got = Fs({"get", "-C", dir.path(), disk});
        EXPECT_EQ(got.exitCode, 0);
        EXPECT_EQ(got.out, ConsoleText("getting ... SOUND.TXT\ngetting ... BIG.BIN\n"));
        EXPECT_EQ(got.err, ConsoleText(c.warning));
        Bytes expected = Pattern(3000, 2);
        // A missing sector comes out as 512 zero bytes, so that what follows keeps its offset: for
        // sector 19 that is bytes (19 - 16) * 512 = 1,536 to 2,047. A sector with a CRC error or a
        // deleted mark still gives the data it holds, so those cases expect the plain pattern.
        if (!c.damage.missing.empty())
            std::fill_n(expected.begin() + (*c.damage.missing.begin() - 16) * 512, 512, 0);
        EXPECT_EQ(ReadFile(dir / "BIG.BIN"), expected);
        EXPECT_EQ(ReadFile(dir / "SOUND.TXT"), Pattern(100, 1));
        ProcessResult listed = Fs({"ls", disk});
        EXPECT_NE(
            listed.out.find(std::string("BIG.BIN            3,000  1995-04-01 12:34  ") + c.state),
            std::string::npos)
            << listed.out;
        ProcessResult json = Fs({"ls", "--json", disk});
        EXPECT_NE(json.out.find(std::string("\"state\":\"") + c.state + "\",\"problems\""),
                  std::string::npos)
            << json.out;
    }
}

// Gives a number the thousands commas that d88fs prints. It works from the right, so an insertion
// never shifts the places still to come: 4294967295 has 10 digits and gets commas at 7, 4 and 1,
// making 4,294,967,295. Numbers of up to three digits stay as they are.
std::string Grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// A root entry's 32-bit field of a raw 720K disk made by FatDisk.
void SetEntryField(Bytes& raw, int entry, int field, std::uint32_t value, int bytes) {
    // The root folder starts at logical sector 7, after the boot sector and two FATs of three
    // sectors. The value goes in low byte first, and bytes sets how many are written. Entry 1,
    // field 26, value 715 in 2 bytes puts 0xCB at 3,642 and 0x02 at 3,643. This edits the raw
    // disk, so it must come before RawToD88.
    const std::size_t at = static_cast<std::size_t>(7 * 512 + 32 * entry + field);
    for (int i = 0; i < bytes; ++i)
        raw[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// Overwrites a whole root slot, so bytes must be exactly 32 long: more would run into the next
// slot. Slots must be filled without a gap, since an entry starting with a zero byte ends a FAT
// folder. After TwoFiles the next slot is 2.
void PutEntry(Bytes& raw, int entry, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(),
              raw.begin() + static_cast<std::ptrdiff_t>(7 * 512 + 32 * entry));
}

// A short directory entry.
Bytes DirEntry(const std::string& name11, int attributes, int cluster, std::uint32_t size) {
    // name11 must hold at least 11 bytes: the stem padded to 8, the extension padded to 3, and no
    // dot. The date and time stay zero, which ls shows as blanks. Cluster and size are stored low
    // byte first, at offsets 26 and 28.
    Bytes entry(32, 0);
    std::copy_n(name11.begin(), 11, entry.begin());
    entry[11] = static_cast<unsigned char>(attributes);
    entry[26] = static_cast<unsigned char>(cluster);
    entry[27] = static_cast<unsigned char>(cluster >> 8);
    for (int i = 0; i < 4; ++i)
        entry[static_cast<std::size_t>(28 + i)] = static_cast<unsigned char>(size >> (8 * i));
    return entry;
}

// A long-name entry: its sequence byte, up to 13 ASCII characters, the sum
// of the short name it belongs to.
Bytes LongNamePart(int sequence, const std::string& text, unsigned char sum) {
    // The 13 UTF-16 units do not lie together: they fill bytes 1 to 10, 14 to 25 and 28 to 31,
    // leaving room for the attribute byte at 11, the sum at 13 and the cluster field at 26, which
    // stays zero. Attribute 0x0F is what marks the entry as part of a long name.
    static const int kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    Bytes entry(32, 0);
    // The low bits number the part, from 1, and 0x40 is added for the last part of the name. That
    // last part is stored first, so a name of two parts is written as 0x42, then 0x01, then the
    // short entry.
    entry[0] = static_cast<unsigned char>(sequence);
    entry[11] = 0x0F;
    entry[13] = sum;
    for (std::size_t i = 0; i < 13; ++i) {
        // A text shorter than 13 characters gets one zero unit to end it, then 0xFFFF as filler:
        // "f.txt" has its zero at unit 5 and filler in units 6 to 12. A text of exactly 13, such
        // as "Long file.txt", fills the entry and has no end mark.
        const unsigned unit = i < text.size()    ? static_cast<unsigned char>(text[i])
                              : i == text.size() ? 0u
                                                 : 0xFFFFu;
        entry[static_cast<std::size_t>(kAt[i])] = static_cast<unsigned char>(unit);
        entry[static_cast<std::size_t>(kAt[i] + 1)] = static_cast<unsigned char>(unit >> 8);
    }
    return entry;
}

// The sum a long name's entries carry of their short name's 11 bytes.
unsigned char ShortNameSum(const std::string& name11) {
    unsigned char sum = 0;
    // Each step rotates the 8-bit sum right by one bit, then adds the next byte and drops the
    // carry. The order of the bytes therefore counts, unlike in a plain sum. For a name starting
    // "AB": 0x41 after the A, rotated to 0xA0, plus 0x42 makes 0xE2.
    for (char c : name11)
        sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) +
                                         static_cast<unsigned char>(c));
    return sum;
}

// BIG.BIN (clusters 3, 4, 5 of 2 to 714; 3,000 bytes) with its chain, first
// cluster or size changed: what cat gives and warns, the problem ls names
// and put and rm refuse with. A chain holds the clusters its size needs,
// no fewer and no more, from its first to an end mark 0xFF8 to 0xFFF.
TEST_F(D88fsTest, EveryBrokenChainIsAProblemThatRefusesWrites) {
    // A case changes the disk in up to three ways: FAT entries, the first cluster and the recorded
    // size. The size is held in 64 bits so that -1, for no change, stays distinct from 0xFFFFFFFF,
    // which is a size under test.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> fat;  // cluster, value
        int first;                             // -1: as laid out
        std::int64_t size;                     // -1: as laid out
        std::string problem;                   // "": none
        std::size_t held;                      // the bytes cat gives
        // Reading a file and judging the disk can name different things. In the tail cross-link,
        // cat warns of BIG.BIN's own chain, while ls puts the shared cluster first and the refusal
        // quotes that.
        std::string first_problem = "";        // the refusal's, when not BIG.BIN's
    };
    // The number counts clusters gone through before the break, and these are the ones cat can
    // give. With entry 4 spoilt, clusters 3 and 4 are both still reached, since only the link out
    // of 4 is bad: 2 * 1,024 = 2,048 bytes.
    const std::string after2 = ", after 2 of the 3 clusters its size needs";
    const std::string after0 = ", after 0 of the 3 clusters its size needs";
    // The values sit on both sides of each border. Clusters run from 2 to 714, so 714 is a valid
    // link and 715 is off the disk; 0xFF0 and 0xFF6 are reserved, 0xFF7 is bad, and 0xFF8 already
    // ends a chain. A size of 0xFFFFFFFF needs 4,194,304 clusters, and then cat gives the three it
    // has in full: 3,072 bytes, not 3,000.
    const std::vector<Case> cases = {
        {"loop",
         {{3, 3}},
         -1,
         -1,
         "its cluster chain loops back to cluster 3, after 1 of the 3 clusters its size needs",
         1024},
        {"free",
         {{4, 0}},
         -1,
         -1,
         "its cluster chain reaches cluster 4, which the FAT calls free" + after2,
         2048},
        {"bad 0xFF7",
         {{4, 0xFF7}},
         -1,
         -1,
         "its cluster chain reaches cluster 4, which the FAT calls bad" + after2,
         2048},
        {"reserved 0xFF0",
         {{4, 0xFF0}},
         -1,
         -1,
         "its cluster chain reaches cluster 4, which the FAT calls reserved" + after2,
         2048},
        {"reserved 0xFF6",
         {{4, 0xFF6}},
         -1,
         -1,
         "its cluster chain reaches cluster 4, which the FAT calls reserved" + after2,
         2048},
        {"reserved 1",
         {{4, 1}},
         -1,
         -1,
         "its cluster chain reaches cluster 4, which the FAT calls reserved" + after2,
         2048},
        {"past the disk",
         {{4, 0x900}},
         -1,
         -1,
         "its cluster chain leaves the disk at cluster 4, which points to cluster 2304" + after2,
         2048},
        {"one past the last",
         {{5, 715}},
         -1,
         -1,
         "its cluster chain leaves the disk at cluster 5, which points to cluster 715, after 3 of "
         "the 3 clusters its size needs",
         3000},
        {"the last", {{4, 714}, {714, 0xFFF}}, -1, -1, "", 3000},
        {"end 0xFF8", {{5, 0xFF8}}, -1, -1, "", 3000},
        {"end 0xFFE", {{5, 0xFFE}}, -1, -1, "", 3000},
        {"short", {{4, 0xFFF}}, -1, -1, "its cluster chain ends at cluster 4" + after2, 2048},
        {"long",
         {{5, 6}, {6, 0xFFF}},
         -1,
         -1,
         "its cluster chain holds 4 clusters, where its size needs 3",
         3000},
        {"a size of 0 and a chain",
         {},
         -1,
         0,
         "its cluster chain holds 3 clusters, where its size needs 0",
         0},
        {"cross-linked in its tail",
         {{5, 2}},
         -1,
         -1,
         "its cluster chain runs into the clusters of SOUND.TXT at cluster 2, after 3 of the 3 "
         "clusters its size needs",
         3000,
         "SOUND.TXT and BIG.BIN share cluster 2"},
        {"first 0", {}, 0, -1, "its cluster chain is empty" + after0, 0},
        {"first 1",
         {},
         1,
         -1,
         "its cluster chain starts at cluster 1, which holds no data" + after0,
         0},
        {"first past the last",
         {},
         715,
         -1,
         "its cluster chain starts past the disk, at cluster 715" + after0,
         0},
        {"first the last", {{714, 0xFFF}}, 714, 1000, "", 1000},
        {"size 0xFFFFFFFF",
         {},
         -1,
         0xFFFFFFFF,
         "its cluster chain ends at cluster 5, after 3 of the 4194304 clusters its size needs",
         3072},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FatDisk fat = TwoFiles();
        // With no third argument SetFat changes both copies of the FAT. If they differed, that
        // would be a problem of its own and would hide the one under test.
        for (const auto& link : c.fat)
            fat.SetFat(link.first, link.second);
        Bytes raw = fat.Raw();
        // These go into the raw disk because FatDisk writes BIG.BIN's entry, in slot 1, from the
        // file it was given. Offset 26 is the first cluster, in 2 bytes, and 28 is the size, in 4.
        if (c.first >= 0) SetEntryField(raw, 1, 26, static_cast<std::uint32_t>(c.first), 2);
        if (c.size >= 0) SetEntryField(raw, 1, 28, static_cast<std::uint32_t>(c.size), 4);
        const Bytes image = RawToD88(raw, kShape720K);
        const std::string disk = Disk(image);
        const std::uint32_t size = c.size >= 0 ? static_cast<std::uint32_t>(c.size) : 3000;
        std::string warnings =
            c.problem.empty() ? "" : "d88fs: warning: BIG.BIN: " + c.problem + "\n";
        // The shortfall has a warning of its own, after the chain's, and only when bytes are
        // really lacking. A chain that breaks after its third cluster has a problem yet still
        // covers all 3,000 bytes, so only the first warning is expected there.
        if (c.held < size) {
            warnings += "d88fs: warning: BIG.BIN: its chain holds " + Grouped(c.held) + " of its " +
                        Grouped(size) + " bytes; only those are written\n";
        }
        const ProcessResult got = Fs({"cat", disk, "big.bin"});
        EXPECT_EQ(got.exitCode, 0);
        EXPECT_EQ(got.err, ConsoleText(warnings));
        EXPECT_EQ(got.out.size(), c.held);
        const ProcessResult listed = Fs({"ls", disk});
        // What ls lists first and what put and rm quote is the same text: the case's own first
        // problem if it has one, otherwise BIG.BIN's, otherwise nothing.
        const std::string refusal = !c.first_problem.empty() ? c.first_problem
                                    : c.problem.empty()      ? ""
                                                             : "BIG.BIN: " + c.problem;
        // Comparing positions ties the expected text to the first problem listed: if another
        // problem came before it, the first "problem: " would stand earlier than the expected
        // line.
        EXPECT_EQ(listed.out.find("problem: "),
                  refusal.empty() ? std::string::npos
                                  : listed.out.find(ConsoleText("problem: " + refusal + "\n")))
            << listed.out;
        if (refusal.empty()) continue;
        EXPECT_NE(listed.out.find("BIG.BIN"), std::string::npos);
        WriteFile(dir / "NEW.TXT", Pattern(10, 3));
        // Both commands name the disk as its own output, so a write that was not refused would
        // show in the image compared below. SOUND.TXT is itself sound: one problem anywhere in the
        // file system is enough to refuse its removal.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"put", "-o", disk, disk, dir / "NEW.TXT"},
              std::vector<std::string>{"rm", "-o", disk, disk, "SOUND.TXT"}}) {
            const ProcessResult write = Fs(args);
            EXPECT_EQ(write.exitCode, 1);
            EXPECT_EQ(write.err,
                      ConsoleText("d88fs: image 0 of " + disk +
                                  " has a problem, so nothing is written: " + refusal + "\n"));
        }
        EXPECT_EQ(ReadFile(disk), image);
    }
}

// Long names and their checks, NT's lower-case flags: the name ls shows
// for LONG.TXT, put after the long-name entries (from slot 2 of the root),
// and the orphaned entries it names.
TEST_F(D88fsTest, LongNamesAreTheirShortEntrysByTheirSumAndSequence) {
    const std::string shortName = "LONG    TXT";
    const unsigned char sum = ShortNameSum(shortName);
    // The long-name entries start in root slot 2, and 2 * 32 = 64, in the root's first sector, 7.
    // An orphaned run is named by the place of its first entry.
    const std::string orphan =
        "problem: the folder / holds a long name that belongs to no entry (sector 7, offset 64)\n";
    struct Case {
        const char* what;
        std::vector<Bytes> parts;
        int caseFlags;
        std::string shown;
        std::string problem;
    };
    // The parts come in disk order, last part first, so "f.txt" before "A long name o" reads as "A
    // long name of.txt". A broken run is dropped whole: the file falls back to its 8.3 name and
    // the run is reported once. When a part comes twice, the extra one in slot 4 is reported too,
    // at 4 * 32 = 128.
    const std::vector<Case> cases = {
        {"one part", {LongNamePart(0x41, "Long file.txt", sum)}, 0, "Long file.txt", ""},
        {"two parts",
         {LongNamePart(0x42, "f.txt", sum), LongNamePart(0x01, "A long name o", sum)},
         0,
         "A long name of.txt",
         ""},
        {"another's sum", {LongNamePart(0x41, "Long file.txt", sum ^ 1)}, 0, "LONG.TXT", orphan},
        {"a sum that changes",
         {LongNamePart(0x42, "f.txt", sum), LongNamePart(0x01, "A long name o", sum ^ 1)},
         0,
         "LONG.TXT",
         orphan},
        {"a part left out",
         {LongNamePart(0x43, "f.txt", sum), LongNamePart(0x01, "A long name o", sum)},
         0,
         "LONG.TXT",
         orphan},
        {"a part twice",
         {LongNamePart(0x43, "f.txt", sum), LongNamePart(0x01, "A long name o", sum),
          LongNamePart(0x01, "A long name o", sum)},
         0,
         "LONG.TXT",
         orphan +
             "problem: the folder / holds a long name that belongs to no entry (sector 7, offset "
             "128)\n"},
        {"no last part", {LongNamePart(0x01, "Long file.txt", sum)}, 0, "LONG.TXT", orphan},
        {"sequence 0", {LongNamePart(0x40, "Long file.txt", sum)}, 0, "LONG.TXT", orphan},
        {"lower stem", {}, 0x08, "long.TXT", ""},
        {"lower extension", {}, 0x10, "LONG.txt", ""},
        {"both lower", {}, 0x18, "long.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes raw = TwoFiles().Raw();
        int slot = 2;
        for (const Bytes& part : c.parts)
            PutEntry(raw, slot++, part);
        Bytes entry = DirEntry(shortName, 0x20, 0, 0);
        // Byte 12 holds the lower-case flags, 0x08 for the stem and 0x10 for the extension. They
        // change only how the 8.3 name is shown, and need no long-name entries.
        entry[12] = static_cast<unsigned char>(c.caseFlags);
        PutEntry(raw, slot, entry);
        const ProcessResult listed = Fs({"ls", Disk(RawToD88(raw, kShape720K))});
        // The line break before the name and the space after it make the match cover the whole
        // name. This works because SOUND.TXT takes the first line, so the entry under test never
        // does.
        EXPECT_NE(listed.out.find("\n" + c.shown + " "), std::string::npos) << listed.out;
        const std::string free = ConsoleText("bytes free\n");
        // Everything after the summary line is compared, so an unexpected extra problem fails a
        // case just as a lacking one does.
        EXPECT_EQ(listed.out.substr(listed.out.find(free) + free.size()), ConsoleText(c.problem));
    }
}

// A label and a deleted entry are no files: not counted, not got, shown by
// -a only.
TEST_F(D88fsTest, LabelsAndDeletedEntriesAreNoFiles) {
    Bytes raw = TwoFiles().Raw();
    PutEntry(raw, 2, DirEntry("MY DISK    ", 0x08, 0, 0));
    // A first byte of 0xE5 marks an entry as deleted and takes the place of the name's first
    // letter, which ls -a shows as a question mark. The entry still names cluster 6, but the FAT
    // has that free, so the free space is the same as for two files.
    PutEntry(raw, 3, DirEntry("\xE5OST    TXT", 0x20, 6, 100));
    const std::string disk = Disk(RawToD88(raw, kShape720K));
    const ProcessResult listed = Fs({"ls", disk});
    EXPECT_EQ(listed.out.find("MY DISK"), std::string::npos);
    EXPECT_EQ(listed.out.find("OST"), std::string::npos);
    EXPECT_NE(listed.out.find(ConsoleText("2 files, 3,100 bytes; 726,016 bytes free\n")),
              std::string::npos);
    const ProcessResult all = Fs({"ls", "-a", disk});
    EXPECT_NE(all.out.find("MY DISK"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("?OST.TXT"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("2 files, 3,100 bytes"), std::string::npos) << all.out;
    // dir / "got" does not exist yet; get makes the folder it is told to write into.
    const ProcessResult got = Fs({"get", "-C", dir / "got", disk});
    EXPECT_EQ(got.out, ConsoleText("getting ... SOUND.TXT\ngetting ... BIG.BIN\n"));
    EXPECT_EQ(Fs({"cat", disk, "MY DISK"}).exitCode, 1);
}

// The parameter block is read where its sectors can be read, however
// track 0 counts them, and the FAT's media byte stands in for it only with
// its 0xFF 0xFF after it. Each case: the boot sector's 16-bit fields (or
// the FAT's first entries) changed, the damage, and the end of ls.
TEST_F(D88fsTest, TheLayoutIsWhatAReadNeeds) {
    // A boot value is stored low byte first across two bytes, so one pair may set two fields.
    // 0x03F8 at 0x15 makes the media byte 0xF8 and keeps the 3 sectors a FAT whose low byte is at
    // 0x16. A 0 at 0x0B clears the bytes a sector, and so leaves no usable block.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> boot;  // offset, 16-bit value
        std::vector<std::pair<int, int>> fat;   // entry of copy 1, value
        Damage damage;
        std::string end;  // of ls's output; "": no file system
    };
    const std::string sound = "SOUND.TXT            100  1995-04-01 12:34\n";
    const std::string two = "2 files, 3,100 bytes; 726,016 bytes free\n";
    // FAT12 ends at 4,084 clusters. With 12 sectors a FAT, 1 + 24 + 7 = 32 sectors come before the
    // data, so a total of 32 + 4,084 * 2 gives just that many; one cluster more is FAT16 and is
    // not read. The total may exceed what the image holds: the disk is still listed.
    const std::vector<Case> cases = {
        {"as laid out", {}, {}, {}, two},
        {"track 0's last sector missing (unused root space)", {}, {}, Damage{{}, {8}}, two},
        {"a FAT sector missing",
         {},
         {},
         Damage{{}, {2}},
         two + "problem: FAT copy 1 lies on a sector that is no good copy\n"},
        {"a repeated FAT sector",
         {},
         {},
         Damage{{}, {}, {}, {5}},
         two + "problem: FAT copy 2 lies on a sector that is no good copy\n"},
        {"a repeated root sector",
         {},
         {},
         Damage{{}, {}, {}, {7}},
         two + "problem: the folder / lies on a sector that is no good copy\n"},
        // The media byte 0xF8, which no layout stands for, and the FAT's sectors.
        {"16 sectors a track, as mkfs.fat writes",
         {{0x18, 16}, {0x15, 0x03F8}},
         {{0, 0xFF8}},
         {},
         two},
        {"4 heads", {{0x1A, 4}, {0x15, 0x03F8}}, {{0, 0xFF8}}, {}, two},
        {"the total in 32 bits", {{0x13, 0}, {0x20, 1440}, {0x15, 0x03F8}}, {{0, 0xFF8}}, {}, two},
        // 12 sectors a FAT: the fixture's second copy and root lie in the first.
        {"4,084 clusters",
         {{0x15, 0x0CF8}, {0x13, 32 + 4084 * 2}},
         {{0, 0xFF8}},
         {},
         "0 files, 0 bytes; 4,145,152 bytes free\nproblem: FAT copy 2 differs from FAT copy 1\n"},
        {"4,085 clusters: FAT16", {{0x15, 0x0CF8}, {0x13, 32 + 4085 * 2}}, {{0, 0xFF8}}, {}, ""},
        // A block's media byte is one of FAT's, 0xF0 or 0xF8 to 0xFF.
        {"a block of media 0xF0", {{0x15, 0x03F0}}, {{0, 0xFF8}}, {}, two},
        {"a block of media 0xF7", {{0x15, 0x03F7}}, {{0, 0xFF8}}, {}, ""},
        {"no block: the media byte", {{0x0B, 0}, {0x0D, 0}}, {}, {}, two},
        {"no block, the FAT's byte 1 no 0xFF", {{0x0B, 0}, {0x0D, 0}}, {{0, 0xEF9}}, {}, ""},
        {"no block, the FAT's byte 2 no 0xFF", {{0x0B, 0}, {0x0D, 0}}, {{1, 0xEFF}}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FatDisk fat = TwoFiles();
        // Entries 0 and 1 hold the media byte and the two bytes after it, 12 bits each. Entry 0 as
        // 0xEF9 keeps 0xF9 but makes byte 1 0xFE; entry 1 as 0xEFF makes byte 2 0xEF. Either is
        // enough to stop the media byte from standing in for a missing block.
        for (const auto& entry : c.fat)
            fat.SetFat(entry.first, entry.second);
        Bytes raw = fat.Raw();
        for (const auto& field : c.boot) {
            raw[static_cast<std::size_t>(field.first)] = static_cast<unsigned char>(field.second);
            raw[static_cast<std::size_t>(field.first + 1)] =
                static_cast<unsigned char>(field.second >> 8);
        }
        const std::string disk = Disk(RawToD88(raw, kShape720K, c.damage));
        // Naming the type keeps N88-DISK BASIC out of it, so a refusal means that no FAT12 layout
        // was found.
        const ProcessResult listed = Fs({"ls", "-t", "fat12", disk});
        if (c.end.empty()) {
            EXPECT_EQ(listed.exitCode, 1);
            EXPECT_EQ(listed.err, ConsoleText("d88fs: image 0 of " + disk +
                                              " holds no file system d88fs reads (FAT12, "
                                              "N88-DISK BASIC)\n"));
            continue;
        }
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        const std::string& out = listed.out;
        const std::string end = ConsoleText(c.end);
        // Only the end of the listing is compared, problems included. The lines before it differ
        // between cases, as the 4,084-cluster layout looks for the root elsewhere and finds no
        // files.
        EXPECT_TRUE(out.size() >= end.size() &&
                    out.compare(out.size() - end.size(), end.size(), end) == 0)
            << out;
        // An end that starts with the usual summary means that the layout was found where FatDisk
        // put it, so the listing must open with SOUND.TXT and BIG.BIN must read back in full.
        if (c.end.compare(0, two.size(), two) == 0) {
            const std::string start = ConsoleText(sound);
            EXPECT_EQ(out.compare(0, start.size(), start), 0) << out;
            const Bytes big = Pattern(3000, 2);
            EXPECT_TRUE(Fs({"cat", disk, "BIG.BIN"}).out == std::string(big.begin(), big.end()));
        }
    }
}

// The FAT's copies are one table as far as its entries reach (715 entries
// end at byte 1,073 of 1,536): what lies past them holds no cluster, and
// fsck.fat compares no further.
TEST_F(D88fsTest, CopiesThatDifferPastTheLastEntryAgree) {
    const struct {
        int cluster;  // whose entry copy 2 changes
        std::string problems;
    } cases[] = {{714, "problem: FAT copy 2 differs from FAT copy 1\n"}, {800, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cluster);
        FatDisk fat = TwoFiles();
        // The last argument picks the copy, counted from 0, so copy 1 keeps its zeros. An entry
        // takes a byte and a half: 714 starts at byte 1,071, inside the table, while 800 starts at
        // byte 1,200, past its end but still within the FAT's three sectors.
        fat.SetFat(c.cluster, 0x123, 1);
        const std::string disk = Disk(RawToD88(fat.Raw(), kShape720K));
        EXPECT_EQ(Fs({"ls", disk}).out, ConsoleText("SOUND.TXT            100  1995-04-01 12:34\n"
                                                    "BIG.BIN            3,000  1995-04-01 12:34\n"
                                                    "2 files, 3,100 bytes; 726,016 bytes free\n" +
                                                    c.problems));
        WriteFile(dir / "NEW.TXT", Pattern(10, 3));
        // Agreement decides more than the listing: a difference that counts as a problem also
        // refuses the put, and one past the table must not.
        EXPECT_EQ(Fs({"put", "-o", dir / "out.d88", disk, dir / "NEW.TXT"}).exitCode,
                  c.problems.empty() ? 0 : 1);
    }
}

// A DOS 1.x disk of one side, dumped as a two-sided 2D image whose second
// head is empty, is read by its FAT's media byte (0xFE: 160K, 8 sectors of
// 512 bytes a track; one reserved sector, two FATs of one sector, 64 root
// entries, a cluster a sector).
TEST_F(D88fsTest, AOneSidedDos1DiskOnATwoSidedImage) {
    // 40 tracks of 8 sectors, 163,840 bytes. The boot sector stays all zero, so there is no
    // parameter block to read and only the FAT's first bytes can give the layout.
    Bytes raw(40 * 8 * 512, 0);
    for (int copy = 0; copy < 2; ++copy) {
        const std::size_t at = static_cast<std::size_t>(1 + copy) * 512;
        const unsigned char fat[] = {0xFE, 0xFF, 0xFF, 0xFF, 0x0F};  // cluster 2: the end
        std::copy(std::begin(fat), std::end(fat), raw.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const Bytes entry = DirEntry("ONE     TXT", 0x20, 2, 5);
    // The parts follow from the layout: the FATs are sectors 1 and 2, the 64 root entries take 4
    // sectors from 3, and so cluster 2 is sector 7. That leaves 320 - 7 = 313 clusters, 312 of
    // them free, or 159,744 bytes.
    std::copy(entry.begin(), entry.end(), raw.begin() + 3 * 512);
    const std::string text = "hello";
    std::copy(text.begin(), text.end(), raw.begin() + 7 * 512);
    D88Builder d88("FS", 0x00);
    for (int c = 0; c < 40; ++c) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 8; ++r) {
            const auto from = raw.begin() + static_cast<std::ptrdiff_t>((c * 8 + r - 1) * 512);
            sectors.push_back(TestSector{c, 0, r, 2, Bytes(from, from + 512)});
        }
        // A D88 track number is the cylinder times two plus the head. Adding only the even ones
        // leaves the second head without tracks, so sectors must be counted along one side.
        d88.AddTrack(c * 2, sectors);
    }
    const std::string disk = Disk(d88.Build());
    const ProcessResult listed = Fs({"ls", disk});
    EXPECT_EQ(listed.out, ConsoleText("ONE.TXT                5                  \n"
                                      "1 file, 5 bytes; 159,744 bytes free\n"))
        << listed.err;
    EXPECT_EQ(Fs({"cat", disk, "ONE.TXT"}).out, text);
}

// A cluster a broken chain reads as its file's is no free space, whatever
// the FAT says.
TEST_F(D88fsTest, AClusterAChainReachesIsNeverFree) {
    FatDisk fat = TwoFiles();
    // BIG.BIN's chain now stops at 4, which the FAT calls free, and cluster 5 belongs to no chain
    // but is still marked used. Counting either as free would show 727,040 bytes or more instead
    // of 726,016.
    fat.SetFat(4, 0);
    const ProcessResult listed = Fs({"ls", Disk(RawToD88(fat.Raw(), kShape720K))});
    EXPECT_NE(listed.out.find(ConsoleText("2 files, 3,100 bytes; 726,016 bytes free\n")),
              std::string::npos)
        << listed.out;
}

// A file system with problems lists, naming them, and is refused for put
// and rm: nothing is written.
TEST_F(D88fsTest, ProblemsAreNamedAndRefuseWrites) {
    // what is more than a label: the set-up below compares it word for word to choose the damage.
    // A case whose text matches none of the comparisons would run on a sound disk.
    struct Case {
        const char* what;
        std::string problem;
    };
    const Case cases[] = {
        {"copies differ", "FAT copy 2 differs from FAT copy 1"},
        {"cross-linked", "BIG.BIN and SHARE.BIN share cluster 5"},
        {"bad FAT sector", "FAT copy 1 lies on a sector that is no good copy"},
        {"bad root sector", "the folder / lies on a sector that is no good copy"},
        {"bad folder sector", "the folder DIR lies on a sector that is no good copy"},
        {"looping folder",
         "the folder DIR/SUB holds itself: it runs into the clusters of DIR at cluster 6"},
        {"orphaned long name",
         "the folder / holds a long name that belongs to no entry (sector 7, offset 64)"},
        {"orphaned long name at a full folder's end",
         "the folder DIR holds a long name that belongs to no entry (sector 23, offset 480)"},
        // As fsck.fat holds them: '.' names the folder's own first cluster,
        // '..' its folder's, 0 for the root.
        {"a lying '.'", "the folder DIR has no '.' entry for itself in its first slot"},
        {"a lying '..'", "the folder DIR has no '..' entry for its folder in its second slot"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FatDisk fat = TwoFiles();
        Damage damage;
        const std::string what = c.what;
        if (what == "copies differ") fat.SetFat(100, 0xFF7, 1);
        // The list at the end places the file on clusters of the caller's choice instead of free
        // ones; 5 is the last of BIG.BIN's.
        if (what == "cross-linked") fat.AddFile("SHARE   BIN", Pattern(100, 3), {5});
        if (what == "bad FAT sector") damage.status[1] = 0xB0;
        if (what == "bad root sector") damage.status[7] = 0xB0;
        // DIR, at cluster 6: its '.' and '..', then SUB.
        Bytes sub(1024, 0);
        // TwoFiles leaves cluster 6 as the first free one, so the folder's data lands there and
        // its own entry must name 6. The false case names 7. The parent is the root, which '..'
        // gives as 0, so 6 is false there.
        const Bytes dot = DirEntry(".          ", 0x10, what == "a lying '.'" ? 7 : 6, 0);
        const Bytes dotDot = DirEntry("..         ", 0x10, what == "a lying '..'" ? 6 : 0, 0);
        const Bytes subEntry = DirEntry("SUB        ", 0x10, what == "looping folder" ? 6 : 0, 0);
        std::copy(dot.begin(), dot.end(), sub.begin());
        std::copy(dotDot.begin(), dotDot.end(), sub.begin() + 32);
        std::copy(subEntry.begin(), subEntry.end(), sub.begin() + 64);
        if (what == "orphaned long name at a full folder's end") {
            // Marks slots 2 to 30 as deleted, so that no zero byte ends the folder early and its
            // last slot is reached. The long-name entry goes there, at 992: byte 480 of cluster
            // 6's second sector, 23. It has no entry after it to belong to.
            for (std::size_t at = 64; at + 32 < sub.size(); at += 32)
                sub[at] = 0xE5;
            const Bytes part = LongNamePart(0x41, "LOST", 0x12);
            std::copy(part.begin(), part.end(), sub.end() - 32);
        }
        const bool folder = what == "bad folder sector" || what == "looping folder" ||
                            what == "orphaned long name at a full folder's end" ||
                            what == "a lying '.'" || what == "a lying '..'";
        // DIR is added as an ordinary file, which gives control over every byte of its contents.
        // Once laid out, its entry in slot 2 is turned into a folder's: attribute 0x10 and a size
        // of 0, as FAT records no size for folders.
        if (folder) fat.AddFile("DIR        ", sub);
        if (what == "bad folder sector") damage.status[FatDisk::SectorOf(6)] = 0xB0;
        Bytes raw = fat.Raw();
        if (folder) {
            SetEntryField(raw, 2, 11, 0x10, 1);
            SetEntryField(raw, 2, 28, 0, 4);
        }
        if (what == "orphaned long name") PutEntry(raw, 2, LongNamePart(0x41, "LOST", 0x12));
        const Bytes image = RawToD88(raw, kShape720K, damage);
        const std::string disk = Disk(image);
        ProcessResult json = Fs({"ls", "--json", disk});
        // The brackets are part of the match, so the list must hold this problem and no other.
        // Damage that sets off a second report fails the case.
        EXPECT_NE(json.out.find("\"problems\":[\"" + c.problem + "\"]"), std::string::npos)
            << json.out;
        const ProcessResult listed = Fs({"ls", disk});
        EXPECT_NE(listed.out.find(ConsoleText(" bytes free\nproblem: " + c.problem + "\n")),
                  std::string::npos)
            << listed.out;
        WriteFile(dir / "NEW.TXT", Pattern(10, 3));
        ProcessResult put = Fs({"put", "-o", disk, disk, dir / "NEW.TXT"});
        EXPECT_EQ(put.exitCode, 1);
        EXPECT_EQ(put.err,
                  ConsoleText("d88fs: image 0 of " + disk +
                              " has a problem, so nothing is written: " + c.problem + "\n"));
        // The cluster goes to the file that comes first in the folder. BIG.BIN keeps 5, so
        // SHARE.BIN, whose chain starts there, is left with none and cat gives no bytes of it.
        if (what == "cross-linked") {
            EXPECT_EQ(Fs({"cat", disk, "SHARE.BIN"}).err,
                      ConsoleText("d88fs: warning: SHARE.BIN: its cluster chain runs into the "
                                  "clusters of BIG.BIN "
                                  "at cluster 5, after 0 of the 1 clusters its size needs\n"
                                  "d88fs: warning: SHARE.BIN: its chain holds 0 of its 100 bytes; "
                                  "only those are written\n"));
        }
        ProcessResult rm = Fs({"rm", "-o", disk, disk, "SOUND.TXT"});
        EXPECT_EQ(rm.exitCode, 1);
        EXPECT_EQ(ReadFile(disk), image);
    }
}

// The FAT read is the first copy whose sectors are all good copies: here the
// second, as the first lies on a data CRC error and breaks BIG.BIN's chain.
TEST_F(D88fsTest, TheFirstWholeFatCopyIsRead) {
    FatDisk fat = TwoFiles();
    // Breaks the chain in the first copy only, whose first sector also gets the CRC error. If that
    // copy were used, BIG.BIN would stop after cluster 4; a clean read proves that the second copy
    // was.
    fat.SetFat(4, 0, 0);
    const std::string disk = Disk(RawToD88(fat.Raw(), kShape720K, Damage{{{1, 0xB0}}, {}}));
    const ProcessResult json = Fs({"ls", "--json", disk});
    // The two counts differ: fat_copy counts from 0, so 1 is the second copy, which the problems
    // call FAT copy 2. Their wording also turns round, naming the copy that was not read as the
    // one that differs.
    EXPECT_NE(
        json.out.find(
            "\"fat_copy\":1,\"problems\":[\"FAT copy 1 lies on a sector that is no good copy\","
            "\"FAT copy 1 differs from FAT copy 2\"]"),
        std::string::npos)
        << json.out;
    const ProcessResult got = Fs({"cat", disk, "BIG.BIN"});
    EXPECT_EQ(got.err, "");
    const Bytes big = Pattern(3000, 2);
    EXPECT_EQ(got.out, std::string(big.begin(), big.end()));
}

TEST_F(D88fsTest, PutAndRemoveChangeOnlySectorData) {
    FatDisk fat = TwoFiles();
    // The bad sector lies in a free cluster. That is no problem of the file system, or the put
    // would be refused; it only makes the cluster unfit for new data.
    const Bytes image = RawToD88(fat.Raw(), kShape720K, Damage{{{FatDisk::SectorOf(6), 0xB0}}, {}});
    const std::string disk = Disk(image);
    const Bytes source = Pattern(2500, 4);
    WriteFile(dir / "new.bin", source);
    ProcessResult put = Fs({"put", "-o", dir / "out.d88", disk, dir / "new.bin"});
    EXPECT_EQ(put.exitCode, 0) << put.err;
    EXPECT_EQ(put.out, ConsoleText("putting ... NEW.BIN\n"));
    EXPECT_EQ(ReadFile(disk), image);
    const Bytes written = ReadFile(dir / "out.d88");
    // Sectors are rewritten where they stand, so the image keeps its length and its track offsets.
    ASSERT_EQ(written.size(), image.size());
    // The free cluster on a damaged sector, 6, is skipped: 7, 8, 9.
    ProcessResult json = Fs({"ls", "--json", dir / "out.d88"});
    EXPECT_NE(
        json.out.find(
            "\"path\":\"NEW.BIN\",\"name\":\"NEW.BIN\",\"name_raw\":\"4E4557202020202042494E\","
            "\"kind\":\"file\",\"size\":2500"),
        std::string::npos);
    EXPECT_NE(json.out.find("\"first_cluster\":7,\"clusters\":3"), std::string::npos) << json.out;
    EXPECT_EQ(Fs({"cat", dir / "out.d88", "NEW.BIN"}).out,
              std::string(source.begin(), source.end()));
    // A file named twice is removed once.
    ProcessResult rm = Fs({"rm", "-o", dir / "out.d88", dir / "out.d88", "big.bin", "BIG.BIN"});
    EXPECT_EQ(rm.exitCode, 0) << rm.err;
    EXPECT_EQ(rm.out, ConsoleText("removing ... BIG.BIN\n"));
    std::vector<std::string> lines = SplitLines(ToBytes(Fs({"ls", dir / "out.d88"}).out));
    ASSERT_EQ(lines.size(), 4u);
    // Where the program ends its lines with CR LF, the CR is left on each line and has to go
    // before the exact comparisons.
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_EQ(lines[0], "SOUND.TXT            100  1995-04-01 12:34");
    // Compared only up to the size, since the date is that of new.bin, written moments ago. The
    // free space below is the usual figure because NEW.BIN's three clusters take the place of
    // BIG.BIN's three.
    EXPECT_EQ(lines[1].substr(0, 26), "NEW.BIN            2,500  ");
    EXPECT_EQ(lines[2], "2 files, 2,600 bytes; 726,016 bytes free");
    // OUT is never SRC: the file would be lost to the disk.
    const ProcessResult onto = Fs({"put", "-o", dir / "new.bin", disk, dir / "new.bin"});
    EXPECT_EQ(onto.exitCode, 1);
    EXPECT_EQ(onto.err, ConsoleText("d88fs: " + dir / "new.bin" +
                                    " is SRC: OUT must be another file; nothing is written\n"));
    EXPECT_EQ(ReadFile(dir / "new.bin"), source);
    ProcessResult all = Fs({"ls", "-a", dir / "out.d88"});
    // Removal replaces just the first byte of the name: the rest of it, the size and the date stay
    // in the entry, and ls -a can still show them.
    EXPECT_NE(all.out.find("?IG.BIN            3,000  1995-04-01 12:34  deleted"),
              std::string::npos)
        << all.out;
}

// "/" names the root folder, for ls and for put's NAME, alone or before a
// name.
TEST_F(D88fsTest, ASlashNamesTheRoot) {
    const std::string disk = Disk(RawToD88(TwoFiles().Raw(), kShape720K));
    EXPECT_EQ(Fs({"ls", disk, "/"}).out, Fs({"ls", disk}).out);
    WriteFile(dir / "new.txt", Pattern(10, 3));
    // With nothing after the slashes, the file goes into the root under SRC's own name, put into
    // capitals; a name after the slash replaces it.
    const struct {
        const char* name;
        const char* stored;
    } cases[] = {{"/", "NEW.TXT"}, {"//", "NEW.TXT"}, {"/x.txt", "X.TXT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult put = Fs({"put", "-o", dir / "out.d88", disk, dir / "new.txt", c.name});
        EXPECT_EQ(put.exitCode, 0) << put.err;
        EXPECT_EQ(put.out, ConsoleText(std::string("putting ... ") + c.stored + "\n"));
    }
}

// Shift_JIS 8.3 names become UTF-8 (0x05 standing for a first 0xE5); a
// byte no file name holds, or that decodes to nothing, becomes %XX.
TEST_F(D88fsTest, JapaneseNamesBecomeUtf8) {
    FatDisk fat;
    fat.AddFile("\xB9\xDE\xB0\xD1    TXT", Pattern(10, 1));
    fat.AddFile("\x8A\xBF\x8E\x9A    DOC", Pattern(10, 2));
    // A real first byte of 0xE5 would mark the entry as deleted, so FAT stores 0x05 instead. The
    // character is decoded from 0xE5 0x92, while name_raw below keeps the 05 that is on the disk.
    fat.AddFile("\x05\x92      BIN", Pattern(10, 3));
    // The slash cannot be in a file name on the host, so it becomes %2F. 0x81 opens a two-byte
    // character, but the space after it cannot complete one, so it becomes %81.
    fat.AddFile("A/B\x81    DAT", Pattern(10, 4));
    const std::string disk = Disk(RawToD88(fat.Raw(), kShape720K));
    ProcessResult got = Fs({"get", "-C", dir / "got", disk});
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(ListDir(dir / "got"),
              (std::vector<std::string>{"A%2FB%81.DAT", "\xE6\xBC\xA2\xE5\xAD\x97.DOC",
                                        "\xE8\x9C\xA5.BIN",
                                        "\xEF\xBD\xB9\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x91.TXT"}));
    EXPECT_EQ(ReadFile(dir / "got/A%2FB%81.DAT"), Pattern(10, 4));
    ProcessResult json = Fs({"ls", "--json", disk});
    EXPECT_NE(
        json.out.find("\"name\":\"\xE8\x9C\xA5.BIN\",\"name_raw\":\"059220202020202042494E\""),
        std::string::npos)
        << json.out;
}

TEST_F(D88fsTest, AFullDiskRefusesAndWritesNothing) {
    FatDisk fat;
    // Takes 705 of the 713 clusters and leaves 8, which is the 8,192 free bytes that both refusals
    // state.
    fat.AddFile("ALL     BIN", Pattern(705 * 1024, 5));
    const std::string disk = Disk(RawToD88(fat.Raw(), kShape720K));
    WriteFile(dir / "more.bin", Pattern(60000, 6));
    const ProcessResult put = Fs({"put", "-o", dir / "out.d88", disk, dir / "more.bin"});
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(
        put.err,
        ConsoleText("d88fs: no room for MORE.BIN on image 0: 60,000 bytes needed, 8,192 free\n"));
    EXPECT_EQ(put.out, "");
    EXPECT_FALSE(std::ifstream(dir / "out.d88").good());
    // A SRC larger than the disk is refused by its size; no more of it is
    // read than the disk could hold (a sparse 3 GiB file).
    WriteFile(dir / "huge.bin", Bytes());
    // The size is shifted as a 64-bit value because 3 << 30 is too large for a 32-bit int. Growing
    // the file this way writes no data.
    std::filesystem::resize_file(PathOf(dir / "huge.bin"), std::uintmax_t{3} << 30);
    const ProcessResult huge = Fs({"put", "-o", dir / "out.d88", disk, dir / "huge.bin"});
    EXPECT_EQ(huge.exitCode, 1);
    EXPECT_EQ(huge.err, ConsoleText("d88fs: no room for HUGE.BIN on image 0: 3,221,225,472 bytes "
                                    "needed, 8,192 free\n"));
    EXPECT_FALSE(std::ifstream(dir / "out.d88").good());
}

TEST_F(D88fsTest, NamesThatDoNotFit) {
    const std::string disk = Disk(RawToD88(TwoFiles().Raw(), kShape720K));
    WriteFile(dir / "long-name.text", Pattern(5, 1));
    // With no name given, SRC's own is used, and it is refused rather than cut to fit: its stem
    // has 9 characters and its extension 4.
    const ProcessResult put = Fs({"put", "-o", dir / "out.d88", disk, dir / "long-name.text"});
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(put.err,
              ConsoleText("d88fs: long-name.text is no name put can write: an 8.3 name has 1 to 8 "
                          "characters, a dot and at most 3 more\n"));
}

// N88-DISK BASIC, 2D and 2DD: ASCII, BASIC and machine code, a killed file
// shown only with -a; writing is refused.
TEST_F(D88fsTest, ReadsN88DiskBasic) {
    for (const RawShape& shape : {kShapeN88_2D, kShapeN88_2DD}) {
        SCOPED_TRACE(shape.cylinders);
        N88Disk n88(shape);
        Bytes machine = Pattern(700, 7);
        // The first two bytes of a machine code file are its load address, low byte first: 0x00
        // 0xC0 is 0xC000, which ls prints in hex and the JSON as 49152.
        machine[0] = 0x00;
        machine[1] = 0xC0;
        n88.AddFile("GAME  ", "BAS", 0x80, Pattern(5000, 8));
        n88.AddFile("TEXT  ", "   ", 0x00, Pattern(300, 9));
        n88.AddFile("CODE  ", "BIN", 0x01, machine);
        n88.AddFile("OLD   ", "BAS", 0x80, Pattern(100, 1), true);
        const std::string disk = Disk(RawToD88(n88.Raw(), shape));
        ProcessResult listed = Fs({"ls", disk});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        // 2D: 160 clusters of 2,048 bytes, two the system track's; 2DD: of 4,096, one.
        const std::string free = shape.cylinders == 40 ? "311,296" : "630,784";
        // Sizes are whole sectors of 256 bytes, as the format keeps no length in bytes: 5,000
        // becomes 20 sectors, 5,120 bytes; 300 becomes 512 and 700 becomes 768. The killed file is
        // in neither the list nor the totals.
        EXPECT_EQ(listed.out, ConsoleText("GAME.BAS     BASIC                     5,120\n"
                                          "TEXT         ASCII                       512\n"
                                          "CODE.BIN     machine code 0xC000         768\n"
                                          "3 files, 6,400 bytes; " +
                                          free + " bytes free\n"));
        ProcessResult all = Fs({"ls", "-a", disk});
        EXPECT_NE(all.out.find("?LD.BAS      killed"), std::string::npos) << all.out;
        ProcessResult got = Fs({"cat", disk, "TEXT"});
        Bytes text = Pattern(300, 9);
        // cat gives the last sector to its end, so the 300 bytes of text are followed by 212 of
        // the 0xFF that fill the rest.
        text.resize(512, 0xFF);
        EXPECT_EQ(got.out, std::string(text.begin(), text.end()));
        ProcessResult json = Fs({"ls", "--json", disk});
        EXPECT_NE(json.out.find("\"type\":\"machine\",\"load\":49152"), std::string::npos)
            << json.out;
        ProcessResult put = Fs({"rm", "-o", dir / "out.d88", disk, "TEXT"});
        EXPECT_EQ(put.exitCode, 1);
        EXPECT_EQ(put.err, ConsoleText("d88fs: put and rm write FAT12 only; image 0 of " + disk +
                                       " is N88-DISK BASIC\n"));
    }
}

TEST_F(D88fsTest, WhatIsNoFileSystemAndWhatIsNoCommand) {
    const std::string disk =
        Disk(D88Builder("X", 0x10).AddTrack(0, {{0, 0, 1, 1, Bytes(256, 0)}}).Build());
    ProcessResult none = Fs({"ls", disk});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, ConsoleText("d88fs: image 0 of " + disk +
                                    " holds no file system d88fs reads (FAT12, N88-DISK BASIC)\n"));
    EXPECT_EQ(Fs({"--version"}).out, ConsoleText(std::string("d88fs ") + D88CUT_VERSION + "\n"));
    ProcessResult unknown = Fs({"move", disk});
    EXPECT_EQ(unknown.exitCode, 1);
    // Only the start is compared, so the command may print more after this line.
    EXPECT_EQ(unknown.err.rfind(ConsoleText("d88fs: unknown command move\n"), 0), 0u)
        << unknown.err;
    ProcessResult option = Fs({"ls", "-x", disk});
    EXPECT_EQ(option.exitCode, 1);
    EXPECT_EQ(option.err.rfind(ConsoleText("d88fs: unknown option -x\n"), 0), 0u) << option.err;
    ProcessResult image = Fs({"ls", "-i", "3", disk});
    EXPECT_EQ(image.exitCode, 1);
    // Images are counted from 0, so a file that holds one has only image 0.
    EXPECT_EQ(image.err, ConsoleText("d88fs: " + disk + " holds no image 3 (it holds 1)\n"));
    // Asking for one type rules out the others: the disk is sound FAT12, yet with n88 it is
    // refused. It gets a name of its own so that disk.d88 stays.
    EXPECT_EQ(
        Fs({"ls", "-t", "n88", Disk(RawToD88(TwoFiles().Raw(), kShape720K), "fat.d88")}).exitCode,
        1);
}

#ifndef _WIN32
// Each call a put makes fails once, at each of its calls in turn; and a put
// is killed at once and at a few moments later: OUT is the old file or the
// whole new one, nothing is left beside it, and the exit status says which.
TEST_F(D88fsTest, FailedCallsAndKillsNeverTearOut) {
    if (!HaveCommand("strace -V")) GTEST_SKIP() << "strace is not installed";
    Disk(RawToD88(TwoFiles().Raw(), kShape720K));
    WriteFile(dir / "new.bin", Pattern(5000, 4));
    const std::vector<std::string> put = {"put", "-o", "out.d88", "disk.d88", "new.bin"};
    // A first, undisturbed put supplies the bytes that every later success must match. new.bin is
    // not written again after this, since its date goes into the entry and a new one would change
    // the result.
    ASSERT_EQ(Fs(put).exitCode, 0);
    const Bytes fresh = ReadFile(dir / "out.d88");
    const Bytes old = ToBytes("the old OUT");
    // All that the folder may hold after any run. A temporary or lock file left behind makes the
    // list differ.
    const std::vector<std::string> files = {"disk.d88", "new.bin", "out.d88"};
    auto traced = [&](const std::vector<std::string>& strace) {
        // Leak detection is switched off because LeakSanitizer does not work under ptrace, which
        // strace uses, and would fail an otherwise good run. -f follows child processes and
        // threads too.
        std::vector<std::string> args = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f",
                                         "-qq"};
        args.insert(args.end(), strace.begin(), strace.end());
        args.push_back(D88FS_EXE);
        args.insert(args.end(), put.begin(), put.end());
        return RunProcess("/usr/bin/env", args, InDir(dir.path()));
    };
    for (const char* call : {"openat", "read", "write", "pwrite64", "fsync", "close", "rename"}) {
        WriteFile(dir / "out.d88", old);
        // An undisturbed run under strace, which records how often this put makes the call. The
        // count sets how many failures are tried below, so it follows the program as that changes.
        ASSERT_EQ(traced({"-o", dir / "trace.txt", "-e", std::string("trace=") + call}).exitCode,
                  0);
        int count = 0;
        // Matching the name with its opening bracket counts a call once, even where strace splits
        // it in two: the line that resumes it has no bracket after the name.
        for (const std::string& line : SplitLines(ReadFile(dir / "trace.txt")))
            count += line.find(std::string(call) + "(") != std::string::npos ? 1 : 0;
        // Must go before the cases run, as they compare the folder's whole contents.
        std::remove((dir / "trace.txt").c_str());
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(std::string(call) + " call " + std::to_string(n));
            // Restored for each case, because the one before may have replaced it, and an
            // untouched OUT could then not be told from a new one.
            WriteFile(dir / "out.d88", old);
            // Makes just the nth call return EIO and lets the others through, so each step of the
            // put fails once by itself, the loading of the program included.
            const ProcessResult result =
                traced({"-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
                        std::string("inject=") + call + ":error=EIO:when=" + std::to_string(n)});
            const Bytes now = ReadFile(dir / "out.d88");
            EXPECT_EQ(ListDir(dir.path()), files);
            // The failed call may have upset the sanitizer's own work, and its exit status then
            // says nothing about OUT. The folder's contents have been checked by this point even
            // so.
            if (result.err.find("Sanitizer") != std::string::npos) continue;
            // Status 3, like 0, means that the new OUT is in place; any other means that the old
            // one was left as it was. A caller can go by the status without reading OUT.
            if (result.exitCode == 0 || result.exitCode == 3)
                EXPECT_EQ(now, fresh) << result.err;
            else
                EXPECT_EQ(now, old) << result.err;
        }
    }
    for (int delay : {0, 500, 2000, 8000}) {
        WriteFile(dir / "out.d88", old);
        std::vector<std::string> args = {"d88fs"};
        args.insert(args.end(), put.begin(), put.end());
        const int status = RunAndKill(D88FS_EXE, args, dir.path(), delay);
        const Bytes now = ReadFile(dir / "out.d88");
        // A status of -1 stands for a put killed before it ended: OUT may then be either file, but
        // never a mixture. Any other status means that it finished first, and OUT must be the new
        // one. The folder is not compared here, as a killed put cannot clean up after itself.
        EXPECT_TRUE(status == -1 ? now == old || now == fresh : now == fresh) << delay;
    }
    // What a killed writer left, its lock and its copy, the next one removes.
    ASSERT_EQ(Fs(put).exitCode, 0);
    EXPECT_EQ(ListDir(dir.path()), files);
}
#endif

}  // namespace
