// d88fs put and its command line, run as a process: the names it takes and
// how it stores them, the entries it takes, the dates and attributes it
// writes, and a folder it extends.
#include <cstdint>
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
        EXPECT_NE(help.find(ConsoleText("\n  d88fs " + line)), std::string::npos) << help;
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

}  // namespace
