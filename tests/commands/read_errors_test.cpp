// A read of the disk file that fails, at each read in turn, is told as a
// failed read with its reason and a failing exit status, never as a sector
// that is not there; a read that a signal breaks off is simply read again.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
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
        // A PROG unlike the disk's, for a put to say what it would do.
        WriteFile(dir / "PROG", Bytes(0x3000, 0x42));
    }
    ProcessResult Traced(const Program& program, const std::string& inject) {
        // Only reads of the disk and of a block file: those of the dynamic
        // loader, under a sanitizer's build, are no concern here.
        std::vector<std::string> args = {
            "env",       "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", trace, "-e",
            "trace=read"};
        args.insert(args.end(), {"-P", dir / "disk.d88", "-P", dir / "PROG"});
        if (!inject.empty()) args.insert(args.end(), {"-e", inject});
        args.insert(args.end(), program.args.begin(), program.args.end());
        return RunProcess("/usr/bin/env", args, InDir(dir.path()));
    }
    int CountReads() {
        int count = 0;
        for (char c : ToString(ReadFile(trace)))
            count += c == '\n' ? 1 : 0;
        return count;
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
    // And one that writes, whose copy reads the disk again.
    {"d88put", {D88PUT_EXE, "-o", "out.d88", "disk.d88"}, 1},
};

TEST_F(ReadErrorsTest, AFailedReadIsNeverAMissingSector) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.what);
        const ProcessResult clean = Traced(program, "");
        const int reads = CountReads();
        ASSERT_GT(reads, 1);
        int failed = 0;
        for (int n = 1; n <= reads; ++n) {
            SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
            std::filesystem::remove(PathOf(dir / "out.d88"));
            ProcessResult result =
                Traced(program, "inject=read:error=EIO:when=" + std::to_string(n));
            if (result.exitCode == clean.exitCode && result.out == clean.out &&
                result.err == clean.err)
                continue;  // a read of something else than the disk
            ++failed;
            EXPECT_EQ(result.exitCode, program.failure);
            EXPECT_EQ(result.err.find("missing"), std::string::npos) << result.err;
            EXPECT_TRUE(ToldAsAFailedRead(program.what, result)) << result.out << result.err;
            EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "out.d88")));
        }
        EXPECT_GT(failed, 1);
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
