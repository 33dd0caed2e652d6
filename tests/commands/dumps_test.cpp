// d88diff and d88merge run as processes on dumps of one disk that differ:
// the exact lines, the exit codes, and what the merge leaves.
#include <algorithm>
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

// A disk of DiskOf's shape, named "DUMP".
D88Builder DumpOf(const std::function<TestSector(int, int)>& sector) {
    // The name matters to DiffClasses: its reordered disk is called "OTHER", and the expected line
    // there quotes both names.
    return DiskOf(sector, "DUMP");
}

TestSector Plain(int t, int r) {
    return DiskSector(t, r);
}

// Sector (track, r) with other bytes and a status.
std::function<TestSector(int, int)> With(int track, int r, int status, int size = 1024,
                                         unsigned char fill = 0x77) {
    // The values are captured by copy because the returned function outlives this call. The
    // requested size goes into DiskSector first and the fill is applied afterwards, so the data
    // keeps that size: With(10, 4, 0, 512) gives a 512-byte sector that is short although its
    // status is 0. Two dumps made with the same arguments hold the same damaged bytes, so a test
    // that needs differing damage has to pass another fill.
    return [=](int t, int s) {
        if (t != track || s != r) return DiskSector(t, s);
        TestSector sector = WithStatus(DiskSector(t, s, size), status);
        sector.data.assign(sector.data.size(), fill);
        return sector;
    };
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. The programs run
// with dir as their working folder, which lets arguments and expected messages use bare names such
// as a.d88.
class DumpsTest : public ::testing::Test {
  protected:
    // Both files stay in dir after the call, and the next call overwrites them. Later steps rely
    // on this: DiffClasses runs a.d88 against a missing file, and FileOrderAndRepeatedIds runs
    // --json on the last pair written.
    ProcessResult Diff(const Bytes& a, const Bytes& b) {
        WriteFile(dir / "a.d88", a);
        WriteFile(dir / "b.d88", b);
        return RunProcess(D88DIFF_EXE, {"d88diff", "a.d88", "b.d88"}, InDir(dir.path()));
    }
    ProcessResult Merge(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"d88merge"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess(D88MERGE_EXE, all, InDir(dir.path()));
    }
    ScratchDir dir;
};

// Diff's fixed file names are repeated here, so the two must change together.
const std::string kHead = "A: a.d88\nB: b.d88\n";

// The arguments follow the order of the printed counts. Each pair of sectors, or sector without a
// partner, falls in one count, so comparing two plain disks of 60 tracks with 5 sectors gives 300
// equal. The text ends in a newline, which a case that expects more on the same line has to cut
// off.
std::string Summary(int equal, int repairable, int contested, int suspect, int headers, int a,
                    int b) {
    return "summary: " + std::to_string(equal) + " equal, " + std::to_string(repairable) +
           " repairable, " + std::to_string(contested) + " contested, " + std::to_string(suspect) +
           " both suspect, " + std::to_string(headers) + " headers only, " + std::to_string(a) +
           " only in A, " + std::to_string(b) + " only in B\n";
}

TEST_F(DumpsTest, DiffClasses) {
    D88Builder reordered("OTHER");
    for (int t = 59; t >= 0; --t) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 5; ++r)
            sectors.push_back(DiskSector(t, r));
        reordered.AddTrack(t, sectors);
    }
    reordered.SetWriteProtect(0x10);
    D88Builder oneLess = DumpOf(Plain);
    oneLess.AddTrack(20,
                     {DiskSector(20, 1), DiskSector(20, 2), DiskSector(20, 3), DiskSector(20, 4)});
    const Bytes good = DumpOf(Plain).Build();
    Bytes otherMedia = good;
    otherMedia[kMediaTypeOffset] = 0x10;
    auto at3 = [](TestSector (*change)(TestSector)) {
        return DumpOf([change](int t, int r) {
                   return t == 3 && r == 1 ? change(DiskSector(t, r)) : DiskSector(t, r);
               })
            .Build();
    };
    struct Case {
        const char* what;
        Bytes a;
        Bytes b;
        int exitCode;
        std::string lines;
    };
    const Case cases[] = {
        {"the same", good, good, 0, Summary(300, 0, 0, 0, 0, 0, 0)},
        {"name, write protect, track order", good, reordered.Build(), 0,
         "image 0: name \"DUMP\" vs \"OTHER\"\nimage 0: write protect 0x00 vs 0x10\n" +
             Summary(300, 0, 0, 0, 0, 0, 0)},
        {"a bad sector in A", DumpOf(With(9, 2, 0xB0)).Build(), good, 1,
         "image 0 track 9: 4,1,2,3: data differs; A has status 0xB0 (data CRC error), B is good\n" +
             Summary(299, 1, 0, 0, 0, 0, 0)},
        // A short copy has another data_size: d88merge would not repair it.
        {"a short sector in B", good, DumpOf(With(10, 4, 0, 512)).Build(), 1,
         "image 0 track 10: 5,0,4,3: data differs; B is short (512 of 1024 bytes), A is good: "
         "the good copy has another size\n" +
             Summary(299, 0, 0, 0, 0, 0, 0).substr(0, Summary(299, 0, 0, 0, 0, 0, 0).size() - 1) +
             ", 1 not repairable\n"},
        {"a bad deleted-data sector in A", DumpOf([](int t, int r) {
                                               TestSector s = DiskSector(t, r);
                                               if (t != 9 || r != 2) return s;
                                               s.data.assign(s.data.size(), 0x77);
                                               return WithStatus(Deleted(s), 0xB0);
                                           }).Build(),
         good, 1,
         "image 0 track 9: 4,1,2,3: data differs; A has status 0xB0 (data CRC error), B is good: "
         "a deleted-data sector is not repaired\n" +
             Summary(299, 0, 0, 0, 0, 0, 0).substr(0, Summary(299, 0, 0, 0, 0, 0, 0).size() - 1) +
             ", 1 not repairable\n"},
        {"both good", DumpOf(With(57, 2, 0)).Build(), good, 1,
         "image 0 track 57: 28,1,2,3: data differs; both good\n" + Summary(299, 0, 1, 0, 0, 0, 0)},
        {"both suspect", DumpOf(With(57, 2, 0xB0)).Build(),
         DumpOf(With(57, 2, 0xA0, 1024, 1)).Build(), 1,
         "image 0 track 57: 28,1,2,3: data differs; both suspect\n" +
             Summary(299, 0, 0, 1, 0, 0, 0)},
        // d88merge repairs a status alone: repairable, though the data match.
        {"a status alone", DumpOf(Plain).Build(),
         at3([](TestSector x) { return WithStatus(x, 0xB0); }), 0,
         "image 0 track 3: 1,1,1,3: same data; B has status 0xB0 (data CRC error), A is good\n" +
             Summary(299, 1, 0, 0, 0, 0, 0)},
        {"only in A", good, oneLess.Build(), 1,
         "image 0 track 20: 10,0,5,3: only in A\n" + Summary(299, 0, 0, 0, 0, 1, 0)},
        {"only in B", oneLess.Build(), good, 1,
         "image 0 track 20: 10,0,5,3: only in B\n" + Summary(299, 0, 0, 0, 0, 0, 1)},
        {"another density", good, at3([](TestSector x) { return WithDensity(x, 0x40); }), 0,
         "image 0 track 3: 1,1,1,3: same data; density 0x00 vs 0x40\n" +
             Summary(299, 0, 0, 0, 1, 0, 0)},
        {"another media", good, otherMedia, 0,
         "image 0: media 0x00 vs 0x10\n" + Summary(300, 0, 0, 0, 0, 0, 0)},
        {"deleted data read normally is no damage",
         at3([](TestSector x) { return WithStatus(Deleted(x), 0x10); }), good, 0,
         "image 0 track 3: 1,1,1,3: same data; status 0x10 vs 0x00; deleted mark 0x10 vs "
         "0x00\n" +
             Summary(299, 0, 0, 0, 1, 0, 0)},
        {"both short", DumpOf(With(57, 2, 0, 512)).Build(),
         DumpOf(With(57, 2, 0, 512, 0x55)).Build(), 1,
         "image 0 track 57: 28,1,2,3: data differs; both suspect\n" +
             Summary(299, 0, 0, 1, 0, 0, 0)},
        {"end-of-file fill", Join({good, Bytes(1024, 0x1A)}), good, 0,
         Summary(300, 0, 0, 0, 0, 0, 0)},
        {"an image only in B", good, Join({good, good}), 1,
         "image 1: only in B\n" +
             Summary(300, 0, 0, 0, 0, 0, 0).substr(0, Summary(300, 0, 0, 0, 0, 0, 0).size() - 1) +
             ", 1 image in one file only\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult result = Diff(c.a, c.b);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, ConsoleText(kHead + c.lines));
        EXPECT_EQ(result.err, "");
    }
    ProcessResult trouble =
        RunProcess(D88DIFF_EXE, {"d88diff", "a.d88", "missing.d88"}, InDir(dir.path()));
    EXPECT_EQ(trouble.exitCode, 2);
    EXPECT_EQ(trouble.err,
              ConsoleText("d88diff: cannot open missing.d88: No such file or directory\n"));
    WriteFile(dir / "empty.d88", {});
    ProcessResult empty =
        RunProcess(D88DIFF_EXE, {"d88diff", "a.d88", "empty.d88"}, InDir(dir.path()));
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_EQ(empty.err, ConsoleText("d88diff: empty.d88: 0 bytes, too few for an image header\n"));
}

// Neither a.d88 nor b.d88 is written in this test, so the message shows that options are checked
// before any file is opened. The exit code is 2 because 1 already stands for dumps that differ.
TEST_F(DumpsTest, DiffUsage) {
    ProcessResult bogus =
        RunProcess(D88DIFF_EXE, {"d88diff", "--bogus", "a.d88", "b.d88"}, InDir(dir.path()));
    EXPECT_EQ(bogus.exitCode, 2);
    EXPECT_EQ(bogus.out, "");
    EXPECT_EQ(bogus.err,
              ConsoleText("d88diff: unknown option --bogus\nUsage: d88diff [--json] A B\n"));
}

// A file of more images than the reader indexes is compared only in part:
// d88diff says so, as d88ls does, and cannot call the files the same;
// d88merge refuses such a BASE, whose last images' sectors would get no line.
TEST_F(DumpsTest, MoreImagesThanAreIndexed) {
    const auto images = [](int count, unsigned char fill) {
        TestSector sector{0, 0, 1, 0, SectorPattern(0, 1, 128)};
        std::vector<Bytes> parts(static_cast<std::size_t>(count),
                                 D88Builder("I").AddTrack(0, {sector}).Build());
        sector.data.assign(128, fill);
        if (fill != 0) parts.back() = D88Builder("I").AddTrack(0, {sector}).Build();
        return Join(parts);
    };
    const std::string note = ": the file holds more images; only the first 64 are listed";
    ProcessResult diff = Diff(images(70, 0), images(70, 2));  // the last images differ
    EXPECT_EQ(diff.exitCode, 2);
    EXPECT_EQ(diff.out, ConsoleText(kHead + Summary(64, 0, 0, 0, 0, 0, 0)));
    EXPECT_EQ(diff.err, ConsoleText("d88diff: a.d88" + note + "\nd88diff: b.d88" + note + "\n"));
    diff = Diff(images(64, 0), images(64, 2));  // as many as are indexed: all compared
    EXPECT_EQ(diff.exitCode, 1);
    EXPECT_EQ(diff.err, "");

    WriteFile(dir / "base.d88", images(70, 0));
    WriteFile(dir / "good.d88", images(64, 0));
    ProcessResult merged = Merge({"-o", "out.d88", "base.d88", "good.d88"});
    EXPECT_EQ(merged.exitCode, 1);
    EXPECT_EQ(merged.out, "");
    EXPECT_EQ(merged.err, ConsoleText("d88merge: base.d88" + note + "; nothing is written\n"));
    EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "out.d88")));
    merged = Merge({"-o", "out.d88", "good.d88", "base.d88"});  // an OTHER's are not needed
    EXPECT_EQ(merged.exitCode, 0) << merged.err;
}

// Each of the merge's outcomes, and what it leaves in OUT.
TEST_F(DumpsTest, MergeRepairsFromOthersInOrder) {
    // BASE: a bad sector in PROG, a short one (whose good copy is longer), a
    // good one that another dump holds otherwise, and one no dump has good.
    auto base = [](int t, int r) {
        if (t == 9 && r == 2) return With(9, 2, 0xB0)(t, r);
        if (t == 10 && r == 4) return With(10, 4, 0, 512)(t, r);
        if (t == 20 && r == 1) return With(20, 1, 0xE0)(t, r);
        return DiskSector(t, r);
    };
    auto first = [](int t, int r) {
        if (t == 9 && r == 2) return With(9, 2, 0xB0, 1024, 0x11)(t, r);  // bad here too
        if (t == 20 && r == 1) return With(20, 1, 0xE0, 1024, 0x22)(t, r);
        if (t == 57 && r == 2) return With(57, 2, 0, 1024, 0x33)(t, r);  // other good data
        return DiskSector(t, r);
    };
    WriteFile(dir / "base.d88", DumpOf(base).Build());
    WriteFile(dir / "first.d88", DumpOf(first).Build());
    WriteFile(dir / "second.d88", DumpOf(With(20, 1, 0xE0, 1024, 0x44)).Build());
    const Bytes before = ReadFile(dir / "base.d88");

    ProcessResult result = Merge({"-o", "out.d88", "base.d88", "first.d88", "second.d88"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              ConsoleText("repaired image 0 track 9: 4,1,2,3 from second.d88\n"
                          "unresolved image 0 track 10: 5,0,4,3: the good copy has another size "
                          "(first.d88)\n"
                          "unresolved image 0 track 20: 10,0,1,3: no good copy\n"
                          "contested image 0 track 57: 28,1,2,3: first.d88 holds other good data; "
                          "BASE's kept\n"
                          "summary: 1 repaired, 2 unresolved, 1 contested\n"));
    // OUT is BASE but for the repaired sector's data and status.
    const Bytes out = ReadFile(dir / "out.d88");
    ASSERT_EQ(out.size(), before.size());
    ProcessResult diff =
        RunProcess(D88DIFF_EXE, {"d88diff", "out.d88", "second.d88"}, InDir(dir.path()));
    EXPECT_EQ(diff.out.find("track 9:"), std::string::npos) << diff.out;
    ProcessResult against =
        RunProcess(D88DIFF_EXE, {"d88diff", "base.d88", "out.d88"}, InDir(dir.path()));
    EXPECT_EQ(against.out,
              ConsoleText("A: base.d88\nB: out.d88\nimage 0 track 9: 4,1,2,3: data differs; A has "
                          "status 0xB0 (data CRC error), B is good\n" +
                          Summary(299, 1, 0, 0, 0, 0, 0)));

    // d88cut on OUT gives PROG clean, without a warning.
    ScratchDir cut;
    ProcessResult cutOut = RunProcess(D88CUT_EXE, {"d88cut", dir / "out.d88"}, InDir(cut.path()));
    EXPECT_EQ(cutOut.err,
              ConsoleText("d88cut: warning: PROG: only 11776 of 12288 bytes could be read\n"));

    // A dry run says the same and writes nothing; nothing to repair in place
    // leaves BASE untouched.
    std::filesystem::remove(PathOf(dir / "out.d88"));
    ProcessResult dry =
        Merge({"--dry-run", "-o", "out.d88", "base.d88", "first.d88", "second.d88"});
    EXPECT_EQ(dry.out, result.out);
    EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "out.d88")));
    WriteFile(dir / "plain.d88", DumpOf(Plain).Build());
    ProcessResult none = Merge({"-o", "plain.d88", "plain.d88", "second.d88"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, ConsoleText("summary: 0 repaired, 0 unresolved, 0 contested\n"));
    EXPECT_EQ(ReadFile(dir / "plain.d88"), DumpOf(Plain).Build());
}

// The copy is made as BASE is walked; where the walk comes back to bytes it
// has passed (an image whose disk size steps back, so that the index
// repeats the first), the repair is still made, from BASE read again.
TEST_F(DumpsTest, MergeRepairsAFileWhoseImagesRepeat) {
    const auto withBack = [](const Bytes& image) {
        return Join(
            {image,
             D88Builder("BACK").SetDiskSize(-static_cast<std::int32_t>(image.size())).Build()});
    };
    WriteFile(dir / "base.d88", withBack(DumpOf(With(9, 2, 0xB0)).Build()));
    const Bytes good = withBack(DumpOf(Plain).Build());
    WriteFile(dir / "good.d88", good);
    ProcessResult result = Merge({"-o", "out.d88", "base.d88", "good.d88"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir / "out.d88"), good);
}

// Each suspect sector of BASE gets a line, a good copy is one the reader
// judges good and of BASE's kind, and OUT holds only repairs.
TEST_F(DumpsTest, MergeTakesOnlyGoodCopiesOfTheSameKind) {
    auto at = [](int track, int r, TestSector sector) {
        return DumpOf(
                   [=](int t, int s) { return t == track && s == r ? sector : DiskSector(t, s); })
            .Build();
    };
    auto filled = [](TestSector sector, unsigned char fill) {
        sector.data.assign(sector.data.size(), fill);
        return sector;
    };
    const TestSector deleted = WithStatus(Deleted(DiskSector(3, 1)), 0x10);
    D88Builder repeats = DumpOf(Plain);
    repeats.AddTrack(30, {DiskSector(30, 1), TestSector{15, 0, 2, 3, Bytes(512, 1)},
                          TestSector{15, 0, 2, 3, Bytes(1024, 2)}});
    D88Builder otherRepeats = DumpOf(Plain);
    otherRepeats.AddTrack(30, {DiskSector(30, 1), TestSector{15, 0, 2, 3, Bytes(1024, 3)},
                               TestSector{15, 0, 2, 3, Bytes(1024, 4)}});
    const std::string summary = "summary: 0 repaired, 1 unresolved, 0 contested\n";
    const Bytes plain = DumpOf(Plain).Build();
    struct Case {
        const char* what;
        Bytes base;
        std::vector<Bytes> others;
        int exitCode;
        std::string lines;
    };
    const Case cases[] = {
        {"a short copy is no good copy",
         DumpOf(With(57, 2, 0, 512)).Build(),
         {DumpOf(With(57, 2, 0, 512, 0x55)).Build()},
         2,
         "unresolved image 0 track 57: 28,1,2,3: no good copy\n" + summary},
        {"every dump holds the same damage",
         DumpOf(With(9, 2, 0xB0)).Build(),
         {DumpOf(With(9, 2, 0xB0)).Build()},
         2,
         "unresolved image 0 track 9: 4,1,2,3: no good copy\n" + summary},
        {"deleted data read normally is sound",
         at(3, 1, deleted),
         {DumpOf(Plain).Build()},
         0,
         "summary: 0 repaired, 0 unresolved, 0 contested\n"},
        {"damaged deleted data is not repaired",
         at(3, 1, WithStatus(deleted, 0xB0)),
         {at(3, 1, deleted)},
         2,
         "unresolved image 0 track 3: 1,1,1,3: a deleted-data sector is not repaired\n" + summary},
        // A repair would write past the end of BASE: the file would grow.
        {"a copy the file's end cuts short",
         Bytes(plain.begin(), plain.end() - 512),
         {plain},
         2,
         "unresolved image 0 track 59: 29,1,5,3: the end of the file cuts its copy short\n" +
             summary},
        {"a good copy of another kind",
         DumpOf(With(9, 2, 0xB0)).Build(),
         {at(9, 2, WithDensity(DiskSector(9, 2), 0x40))},
         2,
         "unresolved image 0 track 9: 4,1,2,3: the good copy has another deleted mark or density "
         "(other1.d88)\n" +
             summary},
        {"good copies that disagree",
         DumpOf(With(9, 2, 0xB0)).Build(),
         {at(9, 2, filled(DiskSector(9, 2), 0x11)), at(9, 2, filled(DiskSector(9, 2), 0x22))},
         2,
         "contested image 0 track 9: 4,1,2,3: other1.d88 and other2.d88 hold other good data; "
         "BASE's kept\nsummary: 0 repaired, 0 unresolved, 1 contested\n"},
        {"a good second copy after a short first",
         repeats.Build(),
         {otherRepeats.Build()},
         2,
         "unresolved image 0 track 30: 15,0,2,3: the good copy has another size (other1.d88)\n"
         "contested image 0 track 30: 15,0,2,3: other1.d88 holds other good data; BASE's kept\n"
         "summary: 0 repaired, 1 unresolved, 1 contested\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "base.d88", c.base);
        std::vector<std::string> args = {"-o", "out.d88", "base.d88"};
        for (std::size_t i = 0; i < c.others.size(); ++i) {
            const std::string name = "other" + std::to_string(i + 1) + ".d88";
            WriteFile(dir / name, c.others[i]);
            args.push_back(name);
        }
        ProcessResult result = Merge(args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, ConsoleText(c.lines));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadFile(dir / "out.d88"), c.base);  // nothing was repaired
        args[0] = "--dry-run";
        args[1] = "-o";
        args.insert(args.begin() + 2, "dry.d88");
        EXPECT_EQ(Merge(args).out, result.out);
        EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "dry.d88")));
    }
}

// The field of a JSON line, up to its closing quote: enough for d88diff's
// class and text, which hold no quote.
std::string JsonField(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return "";
    const std::size_t from = at + key.size();
    return line.substr(from, line.find('"', from) - from);
}

// The line of console text that begins with prefix, without its line end,
// or "".
std::string LineStarting(const std::string& text, const std::string& prefix) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(prefix, 0) == 0) return line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

// One rule, both ways: for each pair of copies of one sector, in either
// order, d88merge with the first dump as BASE repairs the sector exactly
// when d88diff calls the pair repairable with the first dump's copy the
// suspect one; where it is not repairable, both give the same reason.
TEST_F(DumpsTest, DiffAndMergeJudgeEachPairByOneRule) {
    const auto at = [](int track, int r, const std::function<TestSector(TestSector)>& change) {
        return DumpOf([=](int t, int s) {
                   return t == track && s == r ? change(DiskSector(t, s)) : DiskSector(t, s);
               })
            .Build();
    };
    const auto status = [](int value) {
        return [value](TestSector x) { return WithStatus(x, value); };
    };
    const Bytes plain = DumpOf(Plain).Build();
    // The end of the file cuts the last sector, 29,1,5,3 of track 59, short.
    const Bytes cut(plain.begin(), plain.end() - 512);
    D88Builder lacking = DumpOf(Plain);
    lacking.AddTrack(9, {DiskSector(9, 1), DiskSector(9, 3), DiskSector(9, 4), DiskSector(9, 5)});
    struct Case {
        const char* what;
        Bytes a;
        Bytes b;
        std::string where;  // "image 0 track 9: 4,1,2,3"
        std::string kind;   // d88diff's class of A against B
        char suspect;       // 'A', 'B', or 0 when the pair has no suspect copy beside a good one
        std::string text;   // d88diff's words for the pair
    };
    const std::string t9 = "image 0 track 9: 4,1,2,3";
    const std::string bad = "A has status 0xB0 (data CRC error), B is good";
    const Case cases[] = {
        {"a status alone", at(9, 2, status(0xB0)), plain, t9, "repairable", 'A',
         "same data; " + bad},
        {"a status and other bytes", DumpOf(With(9, 2, 0xB0)).Build(), plain, t9, "repairable", 'A',
         "data differs; " + bad},
        {"a short copy", DumpOf(With(9, 2, 0, 512)).Build(), plain, t9, "not_repairable", 'A',
         "data differs; A is short (512 of 1024 bytes), B is good: the good copy has another "
         "size"},
        {"a good copy of another density", DumpOf(With(9, 2, 0xB0)).Build(),
         at(9, 2, [](TestSector x) { return WithDensity(x, 0x40); }), t9, "not_repairable", 'A',
         "data differs; " + bad + ": the good copy has another deleted mark or density"},
        {"damaged deleted data beside the same bytes read well",
         at(9, 2, [](TestSector x) { return WithStatus(Deleted(x), 0xB0); }),
         at(9, 2, [](TestSector x) { return WithStatus(Deleted(x), 0x10); }), t9, "not_repairable",
         'A', "same data; " + bad + ": a deleted-data sector is not repaired"},
        {"a copy the file's end cuts short", cut, plain, "image 0 track 59: 29,1,5,3",
         "not_repairable", 'A',
         "data differs; A is short (512 of 1024 bytes), B is good: the end of the file cuts its "
         "copy short"},
        {"both damaged, other bytes", DumpOf(With(9, 2, 0xB0)).Build(),
         DumpOf(With(9, 2, 0xA0, 1024, 1)).Build(), t9, "both_suspect", 0,
         "data differs; both suspect"},
        {"both damaged, the same bytes", at(9, 2, status(0xB0)), at(9, 2, status(0xA0)), t9,
         "headers_only", 0, "same data; status 0xB0 vs 0xA0"},
        {"both good, other bytes", DumpOf(With(9, 2, 0)).Build(), plain, t9, "contested", 0,
         "data differs; both good"},
        {"deleted data read normally",
         at(9, 2, [](TestSector x) { return WithStatus(Deleted(x), 0x10); }), plain, t9,
         "headers_only", 0, "same data; status 0x10 vs 0x00; deleted mark 0x10 vs 0x00"},
        {"a damaged copy the other dump lacks", DumpOf(With(9, 2, 0xB0)).Build(), lacking.Build(),
         t9, "only_in_a", 0, "only in A"},
    };
    const auto swapped = [](const std::string& kind) {
        return kind == "only_in_a" ? "only_in_b" : kind == "only_in_b" ? "only_in_a" : kind;
    };
    for (const Case& c : cases) {
        WriteFile(dir / "a.d88", c.a);
        WriteFile(dir / "b.d88", c.b);
        for (const bool aFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (aFirst ? ", A first" : ", B first"));
            const std::string first = aFirst ? "a.d88" : "b.d88";
            const std::string second = aFirst ? "b.d88" : "a.d88";
            const std::string kind = aFirst ? c.kind : swapped(c.kind);
            const bool firstSuspect = c.suspect == (aFirst ? 'A' : 'B');
            ProcessResult json =
                RunProcess(D88DIFF_EXE, {"d88diff", "--json", first, second}, InDir(dir.path()));
            ASSERT_EQ(json.err, "");
            const std::string record = LineStarting(json.out, "{\"image\":0,\"track\":");
            EXPECT_EQ(JsonField(record, "class"), kind) << json.out;
            if (aFirst) {
                EXPECT_EQ(JsonField(record, "text"), c.text);
            }
            const bool repairable = kind == "repairable";
            EXPECT_NE(json.out.find("\"repairable\":" + std::to_string(repairable ? 1 : 0) + ","),
                      std::string::npos)
                << json.out;

            ProcessResult merged = Merge({"-o", "out.d88", first, second});
            EXPECT_EQ(merged.err, "");
            const bool repaired = repairable && firstSuspect;
            EXPECT_EQ(LineStarting(merged.out, "repaired ") != "", repaired) << merged.out;
            EXPECT_NE(
                merged.out.find(std::string("summary: ") + (repaired ? "1" : "0") + " repaired"),
                std::string::npos)
                << merged.out;
            if (!repaired) {
                EXPECT_EQ(ReadFile(dir / "out.d88"), ReadFile(dir / first));
            } else {
                EXPECT_EQ(merged.out, ConsoleText("repaired " + c.where + " from " + second +
                                                  "\nsummary: 1 repaired, 0 unresolved, 0 "
                                                  "contested\n"));
                // What was repaired, d88diff no longer calls repairable.
                ProcessResult after = RunProcess(
                    D88DIFF_EXE, {"d88diff", "--json", "out.d88", second}, InDir(dir.path()));
                EXPECT_NE(after.out.find("\"repairable\":0,"), std::string::npos) << after.out;
            }
            if (kind == "not_repairable" && firstSuspect) {
                // d88diff's reason, after its last ": ", is the merge's, which
                // names the OTHER whose copy it is when the reason is that copy's.
                const std::string reason = c.text.substr(c.text.rfind(": ") + 2);
                const std::string line = "unresolved " + c.where + ": " + reason;
                const std::string unresolved = LineStarting(merged.out, "unresolved ");
                EXPECT_TRUE(unresolved == line || unresolved == line + " (" + second + ")")
                    << merged.out;
            }
        }
    }
}

// Lines come in the order of BASE's file, which need not be the tracks'
// order; and the k-th copy of a repeated ID pairs with the k-th.
TEST_F(DumpsTest, FileOrderAndRepeatedIds) {
    D88Builder reversed("REVERSED");
    for (int t = 59; t >= 0; --t) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 5; ++r)
            sectors.push_back(t == 9 || t == 57 ? With(t, 1, 0xB0)(t, r) : DiskSector(t, r));
        reversed.AddTrack(t, sectors);
    }
    WriteFile(dir / "base.d88", reversed.Build());
    WriteFile(dir / "good.d88", DumpOf(Plain).Build());
    ProcessResult merged = Merge({"-o", "out.d88", "base.d88", "good.d88"});
    EXPECT_EQ(merged.exitCode, 0);
    EXPECT_EQ(merged.out, ConsoleText("repaired image 0 track 57: 28,1,1,3 from good.d88\n"
                                      "repaired image 0 track 9: 4,1,1,3 from good.d88\n"
                                      "summary: 2 repaired, 0 unresolved, 0 contested\n"));

    TestSector copy = DiskSector(30, 2);
    TestSector otherCopy = copy;
    otherCopy.data.assign(1024, 0x99);
    D88Builder a = DumpOf(Plain);
    a.AddTrack(30, {DiskSector(30, 1), DiskSector(30, 2), copy});
    D88Builder b = DumpOf(Plain);
    b.AddTrack(30, {DiskSector(30, 1), DiskSector(30, 2), WithStatus(otherCopy, 0xB0)});
    ProcessResult diff = Diff(a.Build(), b.Build());
    EXPECT_EQ(diff.out,
              ConsoleText(kHead +
                          "image 0 track 30: 15,0,2,3: data differs; B has status 0xB0 (data CRC "
                          "error), A is good\n" +
                          Summary(297, 1, 0, 0, 0, 0, 0)));

    // Each copy is judged by the bytes it holds, not by the first copy's size.
    TestSector shortCopy = copy;
    shortCopy.data.resize(256);
    D88Builder withShort = DumpOf(Plain);
    withShort.AddTrack(30, {DiskSector(30, 1), DiskSector(30, 2), shortCopy});
    diff = Diff(withShort.Build(), b.Build());
    EXPECT_EQ(diff.out,
              ConsoleText(kHead + "image 0 track 30: 15,0,2,3: data differs; both suspect\n" +
                          Summary(297, 0, 0, 1, 0, 0, 0)));
    diff = Diff(withShort.Build(), a.Build());
    // Its data_size is not the good copy's: d88merge would not repair it.
    const std::string summary = Summary(297, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(diff.out,
              ConsoleText(kHead +
                          "image 0 track 30: 15,0,2,3: data differs; A is short (256 of "
                          "1024 bytes), B is good: the good copy has another size\n" +
                          summary.substr(0, summary.size() - 1) + ", 1 not repairable\n"));
    ProcessResult json =
        RunProcess(D88DIFF_EXE, {"d88diff", "--json", "a.d88", "b.d88"}, InDir(dir.path()));
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_NE(json.out.find("\"class\":\"not_repairable\""), std::string::npos) << json.out;
    // A read of the ID gets the first copy's 1024 bytes; this copy holds 256.
    EXPECT_NE(json.out.find("\"a\":{\"status\":0,\"deleted\":0,\"density\":0,\"data_size\":256,"
                            "\"read_size\":1024,\"held_size\":256,"),
              std::string::npos)
        << json.out;
}

// Two table entries share the bytes of track 9 in BASE: its bad sector is one
// sector that both walks reach, and takes the OTHER's copy only when the
// copies of both tracks agree; else BASE's is kept, and both walks say why.
TEST_F(DumpsTest, MergeOfASectorTwoWalksShare) {
    const std::int32_t track9 = kImageHeaderSize + 9 * 5 * (kSectorHeaderSize + 1024);
    D88Builder base = DumpOf(With(9, 2, 0xB0));
    base.SetTrackOffset(109, track9);
    WriteFile(dir / "base.d88", base.Build());
    const std::string shared = ", whose copies hold other good data; BASE's kept\n";
    struct Case {
        unsigned char fill;  // of the OTHER's track 109 copy of 4,1,2,3
        int exitCode;
        std::string out;
    };
    const Case cases[] = {
        {0, 0,
         "repaired image 0 track 9: 4,1,2,3 from other.d88\n"
         "repaired image 0 track 109: 4,1,2,3 from other.d88\n"
         "summary: 2 repaired, 0 unresolved, 0 contested\n"},
        {0x99, 2,
         "contested image 0 track 9: 4,1,2,3: the same bytes of BASE as image 0 track 109: "
         "4,1,2,3" +
             shared +
             "contested image 0 track 109: 4,1,2,3: the same bytes of BASE as image 0 track 9: "
             "4,1,2,3" +
             shared + "summary: 0 repaired, 0 unresolved, 2 contested\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        std::vector<TestSector> track;
        for (int r = 1; r <= 5; ++r)
            track.push_back(r == 2 && c.fill != 0 ? With(9, 2, 0, 1024, c.fill)(9, 2)
                                                  : DiskSector(9, r));
        D88Builder other = DumpOf(Plain);
        other.AddTrack(109, track);
        WriteFile(dir / "other.d88", other.Build());
        for (const bool dryRun : {true, false}) {
            std::vector<std::string> args = {"-o", "out.d88", "base.d88", "other.d88"};
            if (dryRun) args.insert(args.begin(), "--dry-run");
            ProcessResult merged = Merge(args);
            EXPECT_EQ(merged.exitCode, c.exitCode);
            EXPECT_EQ(merged.err, "");
            EXPECT_EQ(merged.out, ConsoleText(c.out));
        }
        const Bytes expected =
            c.fill == 0 ? DumpOf(Plain).SetTrackOffset(109, track9).Build() : base.Build();
        EXPECT_EQ(ReadFile(dir / "out.d88"), expected);
        EXPECT_EQ(ListDir(dir.path()),
                  (std::vector<std::string>{"base.d88", "other.d88", "out.d88"}));
    }
}

// A table entry points into the data of the sector a merge would repair: the
// repair would change that track's walk, so the merge is refused before a
// line is printed, naming that track, and OUT stays as it was.
// A repeated ID: the bad second copy of BASE takes the OTHER's second copy,
// never its first.
TEST_F(DumpsTest, MergeRepairsEachCopyFromTheCopyItPairs) {
    TestSector second = DiskSector(30, 2);
    second.data.assign(1024, 0x99);
    TestSector badSecond = WithStatus(second, 0xB0);
    badSecond.data.assign(1024, 0x11);
    D88Builder base = DumpOf(Plain);
    base.AddTrack(30, {DiskSector(30, 1), DiskSector(30, 2), badSecond});
    D88Builder other = DumpOf(Plain);
    other.AddTrack(30, {DiskSector(30, 1), DiskSector(30, 2), second});
    WriteFile(dir / "base.d88", base.Build());
    WriteFile(dir / "other.d88", other.Build());
    ProcessResult merged = Merge({"-o", "out.d88", "base.d88", "other.d88"});
    EXPECT_EQ(merged.exitCode, 0) << merged.err;
    EXPECT_EQ(merged.out, ConsoleText("repaired image 0 track 30: 15,0,2,3 from other.d88\n"
                                      "summary: 1 repaired, 0 unresolved, 0 contested\n"));
    EXPECT_EQ(ReadFile(dir / "out.d88"), other.Build());
}

TEST_F(DumpsTest, MergeThatWouldMoveAWalkIsRefused) {
    D88Builder base = DumpOf(With(9, 2, 0xB0));
    const std::int32_t data =
        kImageHeaderSize + (9 * 5 + 1) * (kSectorHeaderSize + 1024) + kSectorHeaderSize;
    base.SetTrackOffset(100, data);
    // Track 109 shares track 9 in both dumps: one refusal still names the
    // sector once, as the walk of track 9 reaches it.
    const std::int32_t track9 = kImageHeaderSize + 9 * 5 * (kSectorHeaderSize + 1024);
    base.SetTrackOffset(109, track9);
    WriteFile(dir / "base.d88", base.Build());
    WriteFile(dir / "good.d88", DumpOf(Plain).SetTrackOffset(109, track9).Build());
    WriteFile(dir / "out.d88", ToBytes("the old OUT"));
    ProcessResult result = Merge({"-o", "out.d88", "base.d88", "good.d88"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");  // no line of a plan that is not carried out
    EXPECT_EQ(result.err, ConsoleText("d88merge: repairing image 0 track 9: 4,1,2,3 would change "
                                      "the walk of image 0 track 100; nothing is written\n"));
    EXPECT_EQ(ReadFile(dir / "out.d88"), ToBytes("the old OUT"));
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"base.d88", "good.d88", "out.d88"}));
}

// A table entry points into the data of a good sector of BASE, at the header
// of a small bad sector held there: its repair would change the good
// sector's bytes, and so track 9's walk, and it is refused too.
TEST_F(DumpsTest, MergeIntoAnotherSectorsDataIsRefused) {
    const auto disk = [](int status, unsigned char fill) {
        D88Builder built = DumpOf([=](int t, int r) {
            TestSector sector = DiskSector(t, r);
            if (t != 9 || r != 1) return sector;
            const unsigned char header[kSectorHeaderSize] = {9, 9, 9, 0, 1, 0, 0,   0,
                                                             0, 0, 0, 0, 0, 0, 128, 0};
            std::copy(header, header + kSectorHeaderSize, sector.data.begin() + 100);
            sector.data[100 + kSectorStatusOffset] = static_cast<unsigned char>(status);
            std::fill(sector.data.begin() + 116, sector.data.begin() + 244, fill);
            return sector;
        });
        built.SetTrackOffset(
            100, kImageHeaderSize + 9 * 5 * (kSectorHeaderSize + 1024) + kSectorHeaderSize + 100);
        return built.Build();
    };
    WriteFile(dir / "base.d88", disk(0xB0, 0x11));
    for (const unsigned char fill : {0x11, 0x22}) {  // a status alone, and other bytes too
        WriteFile(dir / "good.d88", disk(0, fill));
        ProcessResult result = Merge({"-o", "out.d88", "base.d88", "good.d88"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, ConsoleText("d88merge: repairing image 0 track 100: 9,9,9,0 would "
                                          "change the walk of image 0 track 9; nothing is "
                                          "written\n"));
        EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "out.d88")));
    }
}

// The second image of BASE begins inside the data of the first's last
// sector, which its disk size cuts: a repair of that sector would change
// the second image's header, and it is refused, naming that image.
TEST_F(DumpsTest, MergeOverAnImageHeaderIsRefused) {
    Bytes base = DumpOf(With(59, 5, 0xB0)).Build();
    const std::size_t second = base.size() - 1024 + 100;
    const Bytes header = D88Builder("SECOND").SetDiskSize(kImageHeaderSize).Build();
    std::copy(header.begin(), header.end(), base.begin() + static_cast<std::ptrdiff_t>(second));
    PutLE32(base, kDiskSizeOffset, static_cast<std::uint32_t>(second));
    WriteFile(dir / "base.d88", base);
    WriteFile(dir / "good.d88", DumpOf(Plain).Build());
    ProcessResult result = Merge({"-o", "out.d88", "base.d88", "good.d88"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, ConsoleText("d88merge: repairing image 0 track 59: 29,1,5,3 would "
                                      "change the header of image 1; nothing is written\n"));
    EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "out.d88")));
}

// A stray table entry points 7 bytes before the sector a merge would repair,
// so that its walk reads a header whose data_size is that sector's status:
// the repair's status of 0 would change that walk, and it is refused too.
TEST_F(DumpsTest, MergeWhoseStatusWouldMoveAWalkIsRefused) {
    const auto disk = [](int status) {
        D88Builder built = DumpOf([status](int t, int r) {
            TestSector sector = DiskSector(t, r);
            if (t == 57 && r == 1) return WithStatus(sector, status);
            // The stray header's sector count, 1, from the last bytes before it.
            if (t == 56 && r == 5) {
                sector.data[1021] = 1;
                sector.data[1022] = 0;
            }
            return sector;
        });
        built.SetTrackOffset(100, kImageHeaderSize + 57 * 5 * (kSectorHeaderSize + 1024) - 7);
        return built.Build();
    };
    WriteFile(dir / "base.d88", disk(0xB0));
    WriteFile(dir / "good.d88", disk(0));
    for (const char* dryRun : {"--dry-run", "-o"}) {
        std::vector<std::string> args = {"-o", "out.d88", "base.d88", "good.d88"};
        if (std::string(dryRun) == "--dry-run") args.insert(args.begin(), dryRun);
        ProcessResult result = Merge(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  ConsoleText("d88merge: repairing image 0 track 57: 28,1,1,3 would change the "
                              "walk of image 0 track 100; nothing is written\n"));
        EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "out.d88")));
    }
}

TEST_F(DumpsTest, MergeUsageAndRefusals) {
    // BASE has a sector that good.d88 could repair, so the refusals below do not come from having
    // nothing to do.
    WriteFile(dir / "base.d88", DumpOf(With(9, 2, 0xB0)).Build());
    WriteFile(dir / "good.d88", DumpOf(Plain).Build());
    std::filesystem::create_directory(PathOf(dir / "folder"));
    WriteFile(dir / "junk.d88", Bytes(1000, 0xFF));
    const std::string usage = "Usage: d88merge [--dry-run] -o OUT BASE OTHER...\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The first two cases lack -o and an OTHER respectively. A dump that cannot be opened or holds
    // no image stops the whole merge; it is not skipped in favour of the others.
    const Case cases[] = {
        {{"base.d88", "good.d88"}, usage},
        {{"-o", "out.d88", "base.d88"}, usage},
        {{"-o", "out.d88", "base.d88", "missing.d88"},
         "d88merge: cannot open missing.d88: No such file or directory\n"},
        {{"-o", "folder", "base.d88", "good.d88"},
         "d88merge: cannot write folder: Is a directory\n"},
        {{"-o", "out.d88", "base.d88", "junk.d88"},
         "d88merge: cannot open junk.d88: no D88 disk image in it\n"},
        {{"--bogus", "-o", "out.d88", "base.d88", "good.d88"},
         "d88merge: unknown option --bogus\n" + usage},
    };
    for (const Case& c : cases) {
        ProcessResult result = Merge(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, ConsoleText(c.err));
        EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "out.d88")));
    }
    // The listing shows that no refusal left a partial OUT or a temporary file beside the inputs.
    EXPECT_EQ(ListDir(dir.path()),
              (std::vector<std::string>{"base.d88", "folder", "good.d88", "junk.d88"}));
}

}  // namespace
