// d88fs on N88-DISK BASIC disks whose tables are broken: every way a chain
// can end or break off, chains that cross, and a directory sector that is
// no good copy, each as ls --json and cat name it.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/fs_images.h"
#include "tests/support/process.h"

namespace {

// Byte i is (5i + 11 * seed) mod 256, so seed 1 starts 11, 16, 21 and seed 2 starts 22, 27, 32.
// The two files of a test therefore hold different data, the same on each run.
Bytes Pattern(std::size_t size, int seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 5 + static_cast<std::size_t>(seed) * 11) & 0xFF);
    return bytes;
}

// The line of ls --json that lists path.
std::string JsonLine(const std::string& json, const std::string& path) {
    // The closing quote belongs to the search text, so a path that merely begins with the wanted
    // one is not taken for it.
    const std::size_t at = json.find("{\"path\":\"" + path + "\"");
    // An unlisted path gives an empty string, in which the callers' searches then fail. With no
    // newline after the entry, substr stops at the end of the text.
    return at == std::string::npos ? std::string() : json.substr(at, json.find('\n', at) - at);
}

// Builds a compact JSON array with no space after the commas; an empty list gives "[]". Nothing is
// escaped, so the strings must hold no quotes or backslashes.
std::string JsonStrings(const std::vector<std::string>& strings) {
    std::string text = "[";
    for (const std::string& s : strings)
        text += (text.size() > 1 ? ",\"" : "\"") + s + "\"";
    return text + "]";
}

class D88fsN88Test : public ::testing::Test {
  protected:
    ProcessResult Fs(const std::vector<std::string>& args) {
        // The command's name leads the argument list, and the caller's arguments follow it.
        std::vector<std::string> all = {"d88fs"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess(D88FS_EXE, all, InDir(dir.path()));
    }
    // googletest builds a new fixture for each test, so the tests share no files. The cases of one
    // table do share this directory, and each overwrites disk.d88.
    ScratchDir dir;
};

// ALPHA.BAS: 5,000 bytes, 20 sectors: on 2D clusters 2 to 4, the last with
// 4 sectors used (0xC4); on 2DD clusters 2 and 3. BETA: 300 bytes, the
// cluster after, 2 sectors used.
struct BrokenCase {
    const char* what;
    const RawShape* shape;
    // Runs once both files are on the disk. It can break the tables through N88Disk, or mark
    // sectors in Damage, which takes effect when the D88 is written.
    std::function<void(N88Disk&, Damage&)> damage;
    // The size ls gives and the number of bytes cat writes. It counts whole sectors of 256 bytes,
    // so 5,000 bytes stored in 20 sectors show as 5,120.
    std::uint32_t alphaSize;
    std::vector<std::string> alphaProblems;
    std::uint32_t betaSize;
    std::vector<std::string> betaProblems;
    std::vector<std::string> problems;  // of the file system
};

TEST_F(D88fsN88Test, BrokenTablesAreNamedAndNeverHang) {
    const auto none = [](N88Disk&, Damage&) {};
    // Sizes follow from the clusters the walk counts: 2,048 bytes each on 2D, 4,096 on 2DD, and
    // for the last one 256 times its sectors used. In "loop" clusters 2 and 3 count once, giving
    // 4,096. In "into a free cluster" the walk counts 2, 3 and the free 6, giving 6,144. A chain
    // that runs into another file stops before the shared cluster, so BETA keeps only cluster 5,
    // 2,048 bytes, or nothing if it starts on a shared one.
    const BrokenCase cases[] = {
        {"sound", &kShapeN88_2D, none, 5120, {}, 512, {}, {}},
        {"loop",
         &kShapeN88_2D,
         [](N88Disk& d, Damage&) { d.SetFat(3, 2); },
         4096,
         {"its cluster chain loops back to cluster 2, after 2 clusters"},
         512,
         {},
         {}},
        {"a full last cluster, 2D",
         &kShapeN88_2D,
         [](N88Disk& d, Damage&) { d.SetFat(4, 0xC8); },
         6144,
         {},
         512,
         {},
         {}},
        {"a full last cluster, 2DD",
         &kShapeN88_2DD,
         [](N88Disk& d, Damage&) { d.SetFat(3, 0xD0); },
         8192,
         {},
         512,
         {},
         {}},
        {"one sector past a full last cluster",
         &kShapeN88_2D,
         [](N88Disk& d, Damage&) { d.SetFat(4, 0xC9); },
         6144,
         {"its cluster chain reaches cluster 4, which the FAT calls no cluster, after 3 clusters"},
         512,
         {},
         {}},
        {"the last cluster, 159",
         &kShapeN88_2D,
         [](N88Disk& d, Damage&) {
             // The highest cluster number the disk takes; the next case shows 160 refused.
             // Clusters 2, 3 and 4 are now full and 159 uses one sector: 3 * 2,048 + 256 = 6,400.
             d.SetFat(4, 159);
             d.SetFat(159, 0xC1);
         },
         6400,
         {},
         512,
         {},
         {}},
        {"cluster 160",
         &kShapeN88_2D,
         [](N88Disk& d, Damage&) { d.SetFat(4, 160); },
         6144,
         {"its cluster chain leaves the disk at cluster 4, which points to cluster 160, after 3 "
          "clusters"},
         512,
         {},
         {}},
        {"a first cluster of 160",
         &kShapeN88_2D,
         [](N88Disk& d, Damage&) { d.SetFirstCluster(1, 160); },
         5120,
         {},
         0,
         {"its cluster chain starts past the disk, at cluster 160, after 0 clusters"},
         {}},
        {"into the system track",
         &kShapeN88_2D,
         [](N88Disk& d, Damage&) { d.SetFat(4, 74); },
         8192,
         {"its cluster chain reaches cluster 74, which the FAT calls reserved, after 4 clusters"},
         512,
         {},
         {}},
        {"into a free cluster",
         &kShapeN88_2D,
         [](N88Disk& d, Damage&) { d.SetFat(3, 6); },
         6144,
         {"its cluster chain reaches cluster 6, which the FAT calls free, after 3 clusters"},
         512,
         {},
         {}},
        {"into another file's middle",
         &kShapeN88_2D,
         [](N88Disk& d, Damage&) { d.SetFat(5, 3); },
         5120,
         {},
         2048,
         {"its cluster chain runs into the clusters of ALPHA.BAS at cluster 3, after 1 cluster"},
         {"ALPHA.BAS and BETA share cluster 3"}},
        {"into another file's last cluster at once",
         &kShapeN88_2D,
         [](N88Disk& d, Damage&) { d.SetFirstCluster(1, 4); },
         5120,
         {},
         0,
         {"its cluster chain runs into the clusters of ALPHA.BAS at cluster 4, after 0 clusters"},
         {"ALPHA.BAS and BETA share cluster 4"}},
        {"a directory sector with a CRC error",
         &kShapeN88_2D,
         [](N88Disk& d, Damage& damage) { damage.status[d.SystemSector(1)] = 0xB0; },
         5120,
         {},
         512,
         {},
         {"directory sector 1 is no good copy"}},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new disk for each case, so the damage of one never reaches the next.
        N88Disk n88(*c.shape);
        // The order matters: ALPHA.BAS must be entry 0 and get the clusters from 2 on, with BETA
        // as entry 1 right after it. The cases rely on both, as in SetFirstCluster(1, ...).
        n88.AddFile("ALPHA ", "BAS", 0x80, Pattern(5000, 1));
        n88.AddFile("BETA  ", "   ", 0x00, Pattern(300, 2));
        Damage damage;
        // Must come after the AddFile calls, since it overwrites links they have set.
        c.damage(n88, damage);
        WriteFile(dir / "disk.d88", RawToD88(n88.Raw(), *c.shape, damage));
        const ProcessResult json = Fs({"ls", "--json", "disk.d88"});
        // Broken tables are reported, not treated as a failure of ls, so the exit code stays 0. A
        // failure here ends the whole test, later cases included.
        ASSERT_EQ(json.exitCode, 0) << json.err;
        // The brace and newline tie the match to a list that closes its line. Expected text that
        // holds a newline goes through ConsoleText before it is compared.
        EXPECT_NE(json.out.find(ConsoleText(",\"problems\":" + JsonStrings(c.problems) + "}\n")),
                  std::string::npos)
            << json.out;
        const std::string alpha = JsonLine(json.out, "ALPHA.BAS");
        const std::string beta = JsonLine(json.out, "BETA");
        // The comma ends the number; without it, 512 would also match 5120.
        EXPECT_NE(alpha.find("\"size\":" + std::to_string(c.alphaSize) + ","), std::string::npos)
            << alpha;
        // Both brackets are part of the search, so the list must match whole and in order, and
        // "[]" proves that no problem was named.
        EXPECT_NE(alpha.find("\"problems\":" + JsonStrings(c.alphaProblems) + "}"),
                  std::string::npos)
            << alpha;
        EXPECT_NE(beta.find("\"size\":" + std::to_string(c.betaSize) + ","), std::string::npos)
            << beta;
        EXPECT_NE(beta.find("\"problems\":" + JsonStrings(c.betaProblems) + "}"), std::string::npos)
            << beta;
        // Plain ls ends with them too: the file system's, then the files'
        // (a chain that runs into another's is said once, as theirs).
        const std::string listed = Fs({"ls", "disk.d88"}).out;
        std::string said;
        for (const std::string& problem : c.problems)
            said += "problem: " + problem + "\n";
        for (const std::string& problem : c.alphaProblems)
            said += "problem: ALPHA.BAS: " + problem + "\n";
        // A crossing already stands among the file system's problems as "ALPHA.BAS and BETA share
        // cluster 3", so BETA's own line for it is not expected here.
        for (const std::string& problem : c.betaProblems)
            if (problem.find("runs into") == std::string::npos)
                said += "problem: BETA: " + problem + "\n";
        // Compares all that follows the free-space line, so an extra, missing or misplaced problem
        // fails, and a sound disk must print nothing there.
        EXPECT_EQ(listed.substr(listed.find(ConsoleText(" bytes free\n")) +
                                ConsoleText(" bytes free\n").size()),
                  ConsoleText(said));
        // cat still succeeds on a broken chain: it writes the bytes that ls counted and puts the
        // problems on stderr.
        const ProcessResult cat = Fs({"cat", "disk.d88", "ALPHA.BAS"});
        EXPECT_EQ(cat.exitCode, 0);
        EXPECT_EQ(cat.out.size(), c.alphaSize);
        std::string warnings;
        for (const std::string& problem : c.alphaProblems)
            warnings += "d88fs: warning: ALPHA.BAS: " + problem + "\n";
        // With no problems for ALPHA.BAS, stderr must be empty, even where BETA or the directory
        // is damaged.
        EXPECT_EQ(cat.err, ConsoleText(warnings));
    }
}

// A directory sector the dump lacks holds no entries: its zeros would read
// as sixteen killed files.
TEST_F(D88fsN88Test, AMissingDirectorySectorHoldsNoEntries) {
    N88Disk n88(kShapeN88_2D);
    n88.AddFile("ALPHA ", "BAS", 0x80, Pattern(5000, 1));
    Damage damage;
    // Leaves the sector out of the dump altogether, unlike the CRC case above, which keeps the
    // sector and only sets its status.
    damage.missing.insert(n88.SystemSector(2));
    WriteFile(dir / "disk.d88", RawToD88(n88.Raw(), kShapeN88_2D, damage));
    // Asks with -a, since the point is that no killed files are made up from the absent sector.
    const ProcessResult all = Fs({"ls", "-a", "disk.d88"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.out.find("killed"), std::string::npos) << all.out;
    const ProcessResult json = Fs({"ls", "--json", "disk.d88"});
    // Although no entries come from the sector, its absence must still be named among the
    // problems.
    EXPECT_NE(json.out.find(",\"problems\":[\"directory sector 2 is no good copy\"]}"),
              std::string::npos)
        << json.out;
}

}  // namespace
