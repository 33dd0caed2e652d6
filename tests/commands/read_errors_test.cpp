// A read or seek of a disk file that fails, at each one in turn, is told as a
// failed read with its reason and a failing exit status, never as a sector
// that is not there, and a writer then writes nothing; a read that a signal
// breaks off is simply read again.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/fs_images.h"
#include "tests/support/messages.h"
#include "tests/support/process.h"

namespace {

bool HaveStrace() {
    return std::system("strace -V >/dev/null 2>&1") == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The ways a program tells a failed read of a file: its open (the index is
// read as the file is opened), a read of it, or a listing's image.
bool ToldAsAFailedRead(const std::string& program, const ProcessResult& result) {
    const std::string reason = ": Input/output error\n";
    if (program == "d88cut" && result.err == ConsoleText(kOpenFailure)) return true;
    if (program == "d88ls" && result.err.empty())
        return EndsWith(result.out, ConsoleText("image 0: cannot be read" + reason));
    const std::string read = program + ": cannot read ";
    const std::string open = program + ": cannot open ";
    return EndsWith(result.err, ConsoleText(reason)) &&
           (result.err.find(read) != std::string::npos || result.err.rfind(open, 0) == 0);
}

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct Program {
    const char* what;
    std::vector<std::string> args;  // args[0] is the program to run
    int failure;                    // the exit status of a failed read
};

class ReadErrorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
        WriteFile(dir / "disk.d88", DiskOf([](int t, int r) {
                                        return t == 9 && r == 2 ? WithStatus(DiskSector(t, r), 0xB0)
                                                                : DiskSector(t, r);
                                    }).Build());
        WriteFile(dir / "good.d88", DiskOf([](int t, int r) { return DiskSector(t, r); }).Build());
        FatDisk fat;
        fat.AddFile("FILE    BIN", Bytes(5000, 0x33));
        WriteFile(dir / "fat.d88", RawToD88(fat.Raw(), kShape720K));
        // A PROG unlike the disk's, for a put to say what it would do.
        WriteFile(dir / "PROG", Bytes(0x3000, 0x42));
    }
    // Only the calls on the disk files: those of the dynamic loader, under a
    // sanitizer's build, are no concern here.
    ProcessResult Traced(const Program& program, const std::string& inject,
                         const std::string& calls = "read,lseek") {
        std::vector<std::string> args = {"env",           "ASAN_OPTIONS=detect_leaks=0",
                                         "strace",        "-f",
                                         "-qq",           "-o",
                                         trace,           "-e",
                                         "trace=" + calls};
        args.insert(args.end(),
                    {"-P", dir / "disk.d88", "-P", dir / "good.d88", "-P", dir / "fat.d88"});
        if (!inject.empty()) args.insert(args.end(), {"-e", inject});
        args.insert(args.end(), program.args.begin(), program.args.end());
        return RunProcess("/usr/bin/env", args, InDir(dir.path()));
    }
    // The calls traced, each as "read" or "lseek".
    std::vector<std::string> TracedCalls() {
        std::vector<std::string> calls;
        for (const std::string& line : SplitLines(ReadFile(trace))) {
            const std::size_t start = line.find_first_not_of("0123456789 ");
            const std::size_t paren = line.find('(');
            if (start != std::string::npos && paren != std::string::npos)
                calls.push_back(line.substr(start, paren - start));
        }
        return calls;
    }
    static std::string ToString(const Bytes& bytes) {
        return std::string(bytes.begin(), bytes.end());
    }

    ScratchDir dir;
    const std::string trace = dir / "trace.txt";
};

const Program kPrograms[] = {
    {"d88cut", {D88CUT_EXE, "disk.d88"}, 1},
    {"d88ls", {D88LS_EXE, "disk.d88"}, 1},
    {"d88diff", {D88DIFF_EXE, "disk.d88", "disk.d88"}, 2},
    {"d88merge", {D88MERGE_EXE, "--dry-run", "-o", "out.d88", "disk.d88", "disk.d88"}, 1},
    {"d88put", {D88PUT_EXE, "--dry-run", "-o", "out.d88", "disk.d88"}, 1},
    // And the writers, whose copies read the disks again.
    {"d88put", {D88PUT_EXE, "-o", "out.d88", "disk.d88"}, 1},
    {"d88merge", {D88MERGE_EXE, "-o", "out.d88", "disk.d88", "good.d88"}, 1},
    {"d88conv", {D88CONV_EXE, "-o", "out.d88", "disk.d88"}, 1},
    {"d88conv", {D88CONV_EXE, "--lossy", "-o", "out.img", "disk.d88"}, 1},
    {"d88fs", {D88FS_EXE, "get", "-C", "got", "fat.d88"}, 1},
    {"d88fs", {D88FS_EXE, "put", "-o", "out.d88", "fat.d88", "PROG"}, 1},
};

// Every read and seek of the disk files fails in turn; none is skipped.
TEST_F(ReadErrorsTest, AFailedReadIsNeverAMissingSector) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.args[0] + " " + program.args.back());
        const ProcessResult clean = Traced(program, "");
        ASSERT_GE(clean.exitCode, 0) << clean.err;
        const std::vector<std::string> calls = TracedCalls();
        ASSERT_GT(calls.size(), 1u);
        int nth[2] = {0, 0};  // of reads, of seeks
        for (const std::string& call : calls) {
            const int n = ++nth[call == "read" ? 0 : 1];
            SCOPED_TRACE(call + " " + std::to_string(n) + " of " + std::to_string(calls.size()));
            std::filesystem::remove(PathOf(dir / "out.d88"));
            std::filesystem::remove(PathOf(dir / "out.img"));
            ProcessResult result =
                Traced(program, "inject=" + call + ":error=EIO:when=" + std::to_string(n), call);
            EXPECT_EQ(result.exitCode, program.failure);
            EXPECT_EQ(result.err.find("missing"), std::string::npos) << result.err;
            EXPECT_TRUE(ToldAsAFailedRead(program.what, result)) << result.out << result.err;
            EXPECT_LE(Count(result.err, ": cannot read "), 1) << result.err;
            EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "out.d88")));
            EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "out.img")));
        }
    }
}

// A failed read of the new file, as it is read back, is a failed read too.
TEST_F(ReadErrorsTest, AFailedReadOfTheCopyIsAFailedRead) {
    for (const Program& program : kPrograms) {
        if (program.args[1] != "-o" && program.args[1] != "--lossy") continue;
        SCOPED_TRACE(program.args[0] + " " + program.args.back());
        const auto o = std::find(program.args.begin(), program.args.end(), "-o");
        const std::string out = *(o + 1);
        std::vector<std::string> args = {"env",    "ASAN_OPTIONS=detect_leaks=0",
                                         "strace", "-f",
                                         "-qq",    "-y",
                                         "-o",     trace,
                                         "-e",     "trace=read"};
        args.insert(args.end(), program.args.begin(), program.args.end());
        ASSERT_EQ(RunProcess("/usr/bin/env", args, InDir(dir.path())).exitCode, 0);
        std::vector<int> copyReads;
        int n = 0;
        for (const std::string& line : SplitLines(ReadFile(trace))) {
            if (line.find("read(") == std::string::npos) continue;
            ++n;
            if (line.find("/." + out + ".d88") != std::string::npos) copyReads.push_back(n);
        }
        ASSERT_FALSE(copyReads.empty());
        for (int when : copyReads) {
            SCOPED_TRACE("read " + std::to_string(when));
            std::filesystem::remove(PathOf(dir / out));
            args = {"env",
                    "ASAN_OPTIONS=detect_leaks=0",
                    "strace",
                    "-f",
                    "-qq",
                    "-o",
                    "/dev/null",
                    "-e",
                    "trace=read",
                    "-e",
                    "inject=read:error=EIO:when=" + std::to_string(when)};
            args.insert(args.end(), program.args.begin(), program.args.end());
            ProcessResult result = RunProcess("/usr/bin/env", args, InDir(dir.path()));
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(
                EndsWith(result.err, ": cannot read the new " + out + ": Input/output error\n"))
                << result.err;
            EXPECT_FALSE(std::filesystem::exists(PathOf(dir / out)));
        }
    }
}

TEST_F(ReadErrorsTest, AReadBrokenOffBySignalIsReadAgain) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.what);
        const ProcessResult clean = Traced(program, "");
        ProcessResult result = Traced(program, "inject=read:error=EINTR:when=1+2");
        EXPECT_EQ(result.exitCode, clean.exitCode);
        EXPECT_EQ(result.out, clean.out);
        EXPECT_EQ(result.err, clean.err);
    }
}

}  // namespace
