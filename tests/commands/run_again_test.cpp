// Every command's Run function called again and again in one process, as the
// page's worker calls them: each run must answer as a fresh process does,
// whatever ran before it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/d88conv.h"
#include "commands/d88cut.h"
#include "commands/d88diff.h"
#include "commands/d88fs.h"
#include "commands/d88ls.h"
#include "commands/d88merge.h"
#include "commands/d88put.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/fs_images.h"
#include "tests/support/process.h"

namespace {

using RunFunction = int (*)(int, char**);

// One command in its two forms: the function called in this process and the program started as a
// process of its own. exe also serves as argv[0] in both, so the two runs get the same words.
struct Command {
    RunFunction run;
    const char* exe;
};

const Command kCut = {RunD88Cut, D88CUT_EXE};
const Command kList = {RunD88ls, D88LS_EXE};
const Command kPut = {RunD88Put, D88PUT_EXE};
const Command kDiff = {RunD88Diff, D88DIFF_EXE};
const Command kMerge = {RunD88Merge, D88MERGE_EXE};
const Command kConv = {RunD88Conv, D88CONV_EXE};
const Command kFs = {RunD88fs, D88FS_EXE};

std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs command in dir in this process, its streams going to files.
ProcessResult RunHere(const Command& command, const std::vector<std::string>& args,
                      const std::string& dir, const std::string& streams) {
    // words owns the characters that argv points into, so it must not grow or change once argv is
    // filled.
    std::vector<std::string> words = {command.exe};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    // The closing null is there as main's argv has it, but is not counted: argc comes from words,
    // not argv.
    argv.push_back(nullptr);
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the streams are read. The stream files are opened in dir and read outside it, so streams
    // must be an absolute path.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // Text still buffered from before the run would otherwise be flushed into the command's files.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    const std::string outPath = streams + "/out";
    const std::string errPath = streams + "/err";
    // The same two files serve every step, and O_TRUNC clears what the step before wrote.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Descriptors 1 and 2 now hold the files open, so these are spare. Left open, they would add
    // two descriptors a run.
    close(out);
    close(err);
    ProcessResult result;
    result.exitCode = command.run(static_cast<int>(words.size()), argv.data());
    // Flushed while 1 and 2 still lead to the files. After the restore, the command's last
    // buffered text would go to the test's own output and be missing from result.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    std::filesystem::current_path(previous);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    return result;
}

// Every file of dir, name and bytes, in name order.
std::vector<std::pair<std::string, Bytes>> Contents(const std::string& dir) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const std::string& name : ListDir(dir))
        files.emplace_back(name, ReadFile(dir + "/" + name));
    return files;
}

// A disk of 128-byte sectors, 16 a track: its headers lie where another
// disk's sector data lies.
Bytes SmallSectorDisk(int badTrack, int badR) {
    // With badTrack -1 no track matches, so the same function also makes the undamaged disk.
    D88Builder disk("SMALL");
    for (int t = 0; t < 40; ++t) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 16; ++r) {
            TestSector s = DiskSector(t, r, 128);
            // The size code must agree with the data: a sector holds 128 << n bytes, so 0 stands
            // for 128.
            s.n = 0;
            if (t == badTrack && r == badR) s = WithStatus(s, 0xB0);
            sectors.push_back(s);
        }
        disk.AddTrack(t, sectors);
    }
    return disk.Build();
}

// The counterpart with DiskOf's own layout: one sector gets the status, or none when badTrack is
// -1.
Bytes StandardWith(int badTrack, int badR) {
    return DiskOf([=](int t, int r) {
               return t == badTrack && r == badR ? WithStatus(DiskSector(t, r), 0xB0)
                                                 : DiskSector(t, r);
           })
        .Build();
}

// args leaves out argv[0]; each way of running adds it from command.
struct Step {
    const Command* command;
    std::vector<std::string> args;
};

// Two folders start alike; each step then runs in-process in here and as a new process in fresh.
// Any state a command keeps between calls shows as a difference. The captured output has a third
// folder, so it never counts among the files compared.
TEST(RunAgainTest, EveryRunAnswersAsAFreshProcess) {
    ScratchDir here;
    ScratchDir fresh;
    ScratchDir streams;
    for (const ScratchDir* dir : {&here, &fresh}) {
        WriteFile(*dir / "small.d88", SmallSectorDisk(3, 7));
        WriteFile(*dir / "small-good.d88", SmallSectorDisk(-1, 0));
        WriteFile(*dir / "disk.d88", StandardWith(9, 2));
        WriteFile(*dir / "disk-good.d88", StandardWith(-1, 0));
        WriteFile(*dir / "one.d88",
                  DiskOf([](int t, int r) { return DiskSector(t, r); }, "ONE").Build());
        FatDisk fat;
        fat.AddFile("GAME    BAS", Bytes(3000, 0x47));
        // The cluster list comes back to its start, 10, 11, 10.
        fat.AddFile("LOOP    BIN", Bytes(5000, 0x4C), {10, 11, 10});
        WriteFile(*dir / "fat.d88",
                  RawToD88(fat.Raw(), kShape720K, Damage{{{FatDisk::SectorOf(3), 0xB0}}, {}}));
        WriteFile(*dir / "NEW.TXT", Bytes(700, 0x4E));
    }
    // The order matters: later steps read what earlier ones wrote, as merged.d88 is listed,
    // compared and joined into both.d88, from which second.d88 is taken. Runs that cannot succeed,
    // such as the one on gone.d88, which nothing creates, stand between the others to show that an
    // error leaves nothing to the next call.
    const Step script[] = {
        {&kMerge, {"-o", "merged-small.d88", "small.d88", "small-good.d88"}},
        {&kMerge, {"-o", "merged.d88", "disk.d88", "disk-good.d88"}},
        {&kList, {"small.d88", "disk.d88"}},
        {&kCut, {"disk.d88"}},
        {&kCut, {"gone.d88"}},
        {&kList, {"--json", "merged.d88"}},
        {&kDiff, {"disk.d88", "merged.d88"}},
        {&kMerge, {"--bogus", "-o", "x.d88", "disk.d88"}},
        {&kDiff, {"--json", "small.d88", "disk.d88"}},
        {&kPut, {"-o", "put.d88", "one.d88"}},
        {&kCut, {"small.d88"}},
        {&kConv, {"--lossy", "-o", "disk.hfe", "disk.d88"}},
        {&kConv, {"-o", "back.d88", "disk.hfe"}},
        {&kConv, {"-f", "nonsense", "-o", "x.img", "disk.d88"}},
        {&kConv, {"-o", "both.d88", "one.d88", "merged.d88"}},
        {&kConv, {"-i", "1", "-o", "second.d88", "both.d88"}},
        {&kMerge, {"--dry-run", "-o", "x.d88", "small.d88", "small-good.d88"}},
        {&kPut, {"--dry-run", "-o", "x.d88", "small.d88"}},
        {&kList, {"both.d88"}},
        {&kFs, {"ls", "-R", "-l", "fat.d88"}},
        {&kFs, {"get", "fat.d88"}},
        {&kFs, {"put", "-o", "fat2.d88", "fat.d88", "NEW.TXT"}},
        {&kFs, {"ls", "--json", "-a", "fat2.d88"}},
        {&kFs, {"rm", "-o", "fat2.d88", "fat2.d88", "game.bas"}},
        {&kFs, {"cat", "fat2.d88", "NEW.TXT"}},
        {&kFs, {"ls", "disk.d88"}},
        {&kFs, {"put", "-o", "x.d88", "disk.d88", "NEW.TXT"}},
    };
    for (const Step& step : script) {
        std::string line = step.command->exe;
        for (const std::string& arg : step.args)
            line += " " + arg;
        SCOPED_TRACE(line);
        // RunProcess takes argv[0] as part of its arguments, while RunHere adds it itself.
        std::vector<std::string> args = {step.command->exe};
        args.insert(args.end(), step.args.begin(), step.args.end());
        const ProcessResult expected = RunProcess(step.command->exe, args, InDir(fresh.path()));
        const ProcessResult got = RunHere(*step.command, step.args, here.path(), streams.path());
        EXPECT_EQ(got.exitCode, expected.exitCode);
        EXPECT_EQ(got.out, expected.out);
        EXPECT_EQ(got.err, expected.err);
        // Compared after every step, so a stray or differing file is reported at the step that
        // made it. The script goes on after a mismatch, and later steps may then differ only
        // because of it: look at the first one.
        EXPECT_EQ(Contents(here.path()), Contents(fresh.path()));
    }
}

}  // namespace
