// d88fs put and its command line, run as a process: the names it takes and
// how it stores them, the entries it takes, the dates and attributes it
// writes, and a folder it extends.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/time.h>
#endif

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/fs_images.h"
#include "tests/support/process.h"

namespace {

Bytes Pattern(std::size_t size, int seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 3 + static_cast<std::size_t>(seed) * 17) & 0xFF);
    return bytes;
}

std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The names ls lists, in its order: each line's first word.
std::vector<std::string> Names(const std::string& listing) {
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(ToBytes(listing)))
        if (!line.empty() && line.find(" bytes free") == std::string::npos)
            names.push_back(line.substr(0, line.find(' ')));
    return names;
}

// The root: A.TXT, the folder SUB (Y.TXT in it), X.TXT, a deleted entry,
// B.TXT.
FatDisk Folders() {
    FatDisk fat;
    fat.AddFile("A       TXT", Pattern(100, 1));
    const int sub = fat.AddFolder("SUB        ");
    fat.AddFile("X       TXT", Pattern(10, 2));
    fat.AddDeleted("OLD     TXT");
    fat.AddFile("B       TXT", Pattern(20, 3));
    fat.InFolder(sub);
    fat.AddFile("Y       TXT", Pattern(30, 4));
    return fat;
}

class D88fsPutTest : public ::testing::Test {
  protected:
    ProcessResult Fs(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"d88fs"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess(D88FS_EXE, all, InDir(dir.path()));
    }
    // A put of src as the file name, or as SRC's own name (empty): its dry
    // run first, which must say what the put then does.
    ProcessResult Put(const Bytes& disk, const Bytes& src, const std::string& name = "") {
        WriteFile(dir / "disk.d88", disk);
        WriteFile(dir / "src.bin", src);
        std::vector<std::string> args = {"put", "-o", "out.d88", "disk.d88", "src.bin"};
        if (!name.empty()) args.push_back(name);
        std::vector<std::string> dry = args;
        dry.insert(dry.begin() + 1, "--dry-run");
        const ProcessResult planned = Fs(dry);
        const ProcessResult done = Fs(args);
        EXPECT_EQ(planned.out, done.out);
        EXPECT_EQ(planned.err, done.err);
        EXPECT_EQ(planned.exitCode, done.exitCode);
        return done;
    }
    ScratchDir dir;
};

// Each sub-command's usage line, shown when its operands are wrong, is the
// one --help shows for it.
TEST_F(D88fsPutTest, UsageLinesAreTheHelpsOwn) {
    const std::string help = Fs({"--help"}).out;
    for (const char* command : {"ls", "get", "cat", "put", "rm"}) {
        SCOPED_TRACE(command);
        const ProcessResult wrong = Fs({command});
        EXPECT_EQ(wrong.exitCode, 1);
        const std::string usage = ConsoleText("Usage: d88fs ");
        ASSERT_EQ(wrong.err.rfind(usage, 0), 0u) << wrong.err;
        std::string line = wrong.err.substr(usage.size());
        const std::size_t space = line.find(' ');
        line.insert(space, std::string(3 - space, ' '));
        EXPECT_NE(help.find(ConsoleText("\n  d88fs ") + line), std::string::npos) << help;
        const std::string own = Fs({command, "--help"}).out;
        EXPECT_EQ(own.substr(0, own.find('\n')) + "\n", wrong.err);
        EXPECT_EQ(own.substr(own.find('\n')), help.substr(help.find('\n')));
    }
}

// A name is stored as DOS stores it, or refused whole; the dry run's words
// are the put's, and what it names reads back.
TEST_F(D88fsPutTest, NamesAreStoredAsDosStoresThem) {
    struct Case {
        const char* name;
        std::string stored;  // empty: refused, with why
        std::string why;
        bool ascii;
    };
    const std::string length = "an 8.3 name has 1 to 8 characters, a dot and at most 3 more";
    const Case cases[] = {
        {"x.", "X", "", true},
        {"abcdefgh.txt", "ABCDEFGH.TXT", "", true},
        {"sub/x.", "SUB/X", "", true},
        {"SUB", "SUB/SRC.BIN", "", true},
        {"x.txt", "X.TXT", "", true},
        {"abcdefghi.txt", "", length, true},
        {"a.text", "", length, true},
        {".txt", "", length, true},
        {"a b.txt", "", "an 8.3 name holds no ' '", true},
        {"a+b", "", "an 8.3 name holds no '+'", true},
        {"\xC3\xA9.txt", "", "an 8.3 name holds no '\xC3\xA9'", false},
        {"ab\xE6\x97\xA5\xE6\x9C\xAC.txt", "", "an 8.3 name holds no '\xE6\x97\xA5'", false},
    };
    const Bytes src = Pattern(1500, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        if (!c.ascii) continue;
#endif
        const ProcessResult put = Put(RawToD88(Folders().Raw(), kShape720K), src, c.name);
        if (c.stored.empty()) {
            EXPECT_EQ(put.exitCode, 1);
            const std::string leaf = std::string(c.name).substr(std::string(c.name).rfind('/') + 1);
            EXPECT_EQ(put.err,
                      ConsoleText("d88fs: " + leaf + " is no name put can write: " + c.why + "\n"));
            continue;
        }
        EXPECT_EQ(put.exitCode, 0) << put.err;
        EXPECT_EQ(put.out, ConsoleText("putting ... " + c.stored + "\n"));
        EXPECT_EQ(Fs({"cat", "out.d88", c.stored}).out, Text(src));
    }
    const ProcessResult none = Put(RawToD88(Folders().Raw(), kShape720K), src, "NONE/X.TXT");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, ConsoleText("d88fs: image 0 of disk.d88 has no folder NONE\n"));
}

// Where a put's entry goes: a deleted slot before the end of the folder, the
// slot of the file it replaces; a file of the same name in another folder is
// left as it was.
TEST_F(D88fsPutTest, EntriesGoWhereDosPutsThem) {
    struct Case {
        const char* name;
        std::vector<std::string> root;  // as ls -a lists it after
        std::vector<std::string> sub;
        const char* replaced;  // whose bytes are now SRC's
        const char* kept;      // a file of the same name elsewhere, as it was
        std::size_t keptSize;
        int keptSeed;
        int used;  // clusters, after
    };
    const Case cases[] = {
        {"NEW.TXT",
         {"A.TXT", "SUB", "X.TXT", "NEW.TXT", "B.TXT"},
         {"Y.TXT"},
         "NEW.TXT",
         nullptr,
         0,
         0,
         8},
        {"x.txt",
         {"A.TXT", "SUB", "X.TXT", "?LD.TXT", "B.TXT"},
         {"Y.TXT"},
         "X.TXT",
         nullptr,
         0,
         0,
         7},
        {"SUB/X.TXT",
         {"A.TXT", "SUB", "X.TXT", "?LD.TXT", "B.TXT"},
         {"Y.TXT", "X.TXT"},
         "SUB/X.TXT",
         "X.TXT",
         10,
         2,
         8},
        {"Y.TXT",
         {"A.TXT", "SUB", "X.TXT", "Y.TXT", "B.TXT"},
         {"Y.TXT"},
         "Y.TXT",
         "SUB/Y.TXT",
         30,
         4,
         8},
    };
    const Bytes src = Pattern(3000, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult put = Put(RawToD88(Folders().Raw(), kShape720K), src, c.name);
        ASSERT_EQ(put.exitCode, 0) << put.err;
        EXPECT_EQ(Names(Fs({"ls", "-a", "out.d88"}).out), c.root);
        EXPECT_EQ(Names(Fs({"ls", "-a", "out.d88", "SUB"}).out), c.sub);
        EXPECT_EQ(Fs({"cat", "out.d88", c.replaced}).out, Text(src));
        if (c.kept != nullptr) {
            EXPECT_EQ(Fs({"cat", "out.d88", c.kept}).out, Text(Pattern(c.keptSize, c.keptSeed)));
        }
        // A replaced file's clusters are free again: 713 clusters of 1,024
        // bytes, 5 used before, SRC's 3 after.
        const std::string json = Fs({"ls", "--json", "out.d88"}).out;
        EXPECT_NE(json.find("\"free_bytes\":" + std::to_string((713 - c.used) * 1024) + ","),
                  std::string::npos)
            << json;
    }
}

// What put writes in the entry: the size in all 32 bits, the archive
// attribute, and SRC's date and time (in two-second steps), the nearest
// FAT holds when its years do not reach, with a warning.
TEST_F(D88fsPutTest, SizesAttributeDateAndTime) {
    struct Case {
        std::size_t size;
        std::int64_t modified;  // seconds since 1970, UTC
        const char* date;       // as ls --json says it
        bool warned;
    };
    const Case cases[] = {
        {0, 1709214327, "2024-02-29T13:45:26", false},
        {65535, 1709214327, "2024-02-29T13:45:26", false},
        {65536, 315532800, "1980-01-01T00:00:00", false},
        {70000, 4354819198, "2107-12-31T23:59:58", false},
        {10, 315532799, "1980-01-01T00:00:00", true},
        {10, 4354819200, "2107-12-31T23:59:58", true},
        {10, 7271164800, "2107-12-31T23:59:58", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + c.date);
        WriteFile(dir / "disk.d88", RawToD88(Folders().Raw(), kShape720K));
        const Bytes src = Pattern(c.size, 7);
        WriteFile(dir / "src.bin", src);
#ifdef _WIN32
        const std::vector<std::string> run = {D88FS_EXE};
#else
        const struct timeval times[2] = {{static_cast<time_t>(c.modified), 0},
                                         {static_cast<time_t>(c.modified), 0}};
        ASSERT_EQ(utimes((dir / "src.bin").c_str(), times), 0);
        const std::vector<std::string> run = {"env", "TZ=UTC0", D88FS_EXE};
#endif
        std::vector<std::string> args = run;
        for (const char* arg : {"put", "-o", "out.d88", "disk.d88", "src.bin"})
            args.push_back(arg);
        const ProcessResult put =
            RunProcess(run[0] == "env" ? "/usr/bin/env" : D88FS_EXE, args, InDir(dir.path()));
        ASSERT_EQ(put.exitCode, 0) << put.err;
        const std::string json = Fs({"ls", "--json", "out.d88"}).out;
        const std::size_t at = json.find("{\"path\":\"SRC.BIN\"");
        ASSERT_NE(at, std::string::npos) << json;
        const std::string line = json.substr(at, json.find('\n', at) - at);
        EXPECT_NE(line.find("\"size\":" + std::to_string(c.size) + ",\"attributes\":32,"),
                  std::string::npos)
            << line;
        EXPECT_EQ(Fs({"cat", "out.d88", "SRC.BIN"}).out, Text(src));
        if (c.size == 0) {
            EXPECT_NE(line.find("\"first_cluster\":0,\"clusters\":0"), std::string::npos);
        }
#ifndef _WIN32
        EXPECT_NE(line.find(std::string("\"date\":\"") + c.date + "\""), std::string::npos) << line;
        std::string shown = c.date;
        shown[10] = ' ';
        EXPECT_EQ(put.err, c.warned
                               ? "d88fs: warning: SRC.BIN: SRC's date lies outside FAT's years, "
                                 "1980 to 2107; it is dated " +
                                     shown + "\n"
                               : "");
#endif
    }
}

// A full folder grows by a cluster, as DOS grows it: the first free one,
// its old bytes cleared, so that no stale entry shows. The root cannot grow.
TEST_F(D88fsPutTest, AFullFolderGrowsAndTheRootDoesNot) {
    FatDisk fat;
    const int sub = fat.AddFolder("SUB        ");
    // A freed cluster whose bytes read as entries: the one the folder takes.
    const int stale = fat.AddFile("STALE   BIN", Bytes(1024, 'S'));
    fat.SetFat(stale, 0);
    fat.InFolder(sub);
    for (int i = 0; i < 30; ++i)
        fat.AddFile("F" + std::to_string(10 + i) + "      TXT", Pattern(10, i));
    Bytes raw = fat.Raw();
    raw[7 * 512 + 32] = 0xE5;  // STALE.BIN, the root's second entry, deleted
    const Bytes src = Pattern(2000, 8);
    const ProcessResult put = Put(RawToD88(raw, kShape720K), src, "SUB/NEW.TXT");
    ASSERT_EQ(put.exitCode, 0) << put.err;
    const std::vector<std::string> listed = Names(Fs({"ls", "-a", "out.d88", "SUB"}).out);
    ASSERT_EQ(listed.size(), 31u);
    EXPECT_EQ(listed.back(), "NEW.TXT");
    EXPECT_EQ(Fs({"cat", "out.d88", "SUB/NEW.TXT"}).out, Text(src));
    const std::string json = Fs({"ls", "--json", "out.d88"}).out;
    EXPECT_NE(json.find("\"path\":\"SUB\""), std::string::npos);
    EXPECT_NE(json.find("\"first_cluster\":" + std::to_string(sub) + ",\"clusters\":2,"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(ConsoleText("\"problems\":[]}\n")), std::string::npos) << json;

    std::filesystem::remove(PathOf(dir / "out.d88"));
    FatDisk full;
    for (int i = 0; i < 112; ++i)
        full.AddFile("F" + std::to_string(100 + i) + "     TXT", Bytes());
    const ProcessResult refused = Put(RawToD88(full.Raw(), kShape720K), src, "NEW.TXT");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(
        refused.err,
        ConsoleText("d88fs: no room for NEW.TXT on image 0: the root folder has no free entry\n"));
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"disk.d88", "src.bin"}));
}

// A track whose header lies in the data put or rm would write: the change
// would change what the walk reads, and is refused before OUT is made, in
// the words of the other writers.
TEST_F(D88fsPutTest, AChangeOverATrackHeaderIsRefused) {
    // Track 160 is made to start in a sector of track, from 0, this far
    // into its data.
    const struct {
        int track;
        int sector;
        int at;
        std::vector<std::string> run;  // empty: a put of NEW.TXT
        std::string what;
    } cases[] = {
        // Cluster 4, the first free one, is logical sector 18: track 2's first.
        {2, 0, 0, {}, "putting NEW.TXT"},
        // The root folder's first sector, logical 7: track 0's 8th, in its
        // last entry, which the header makes a file of no bytes.
        {0, 7, 480, {"rm", "-o", "out.d88", "disk.d88", "a.txt", "B.TXT"}, "removing A.TXT, B.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FatDisk fat;
        fat.AddFile("A       TXT", Pattern(100, 1));
        fat.AddFile("B       TXT", Pattern(100, 2));
        Bytes d88 = RawToD88(fat.Raw(), kShape720K);
        const std::size_t table = 0x20;
        const auto offsetOf = [&](int track) {
            return static_cast<std::size_t>(d88[table + 4 * track] |
                                            (d88[table + 4 * track + 1] << 8) |
                                            (d88[table + 4 * track + 2] << 16));
        };
        const std::size_t data = offsetOf(c.track) +
                                 static_cast<std::size_t>(c.sector) * (16 + 512) + 16 +
                                 static_cast<std::size_t>(c.at);
        const unsigned char header[16] = {80, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
        std::copy(std::begin(header), std::end(header),
                  d88.begin() + static_cast<std::ptrdiff_t>(data));
        PutLE32(d88, table + 4 * 160, static_cast<std::uint32_t>(data));
        ProcessResult done;
        if (c.run.empty()) {
            done = Put(d88, Pattern(700, 9), "NEW.TXT");
        } else {
            WriteFile(dir / "disk.d88", d88);
            WriteFile(dir / "src.bin", Bytes());
            done = Fs(c.run);
        }
        EXPECT_EQ(done.exitCode, 1);
        EXPECT_EQ(done.err, ConsoleText("d88fs: " + c.what +
                                        " would change the walk of image 0 track 160; nothing "
                                        "is written\n"));
        EXPECT_EQ(done.out, "");
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"disk.d88", "src.bin"}));
    }
}

}  // namespace
