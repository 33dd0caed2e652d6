// d88fs put and its command line, run as a process: the names it takes and
// how it stores them, the entries it takes, the dates and attributes it
// writes, and a folder it extends.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/fs_images.h"
#include "tests/support/process.h"

namespace {

class D88fsPutTest : public ::testing::Test {
  protected:
    ProcessResult Fs(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"d88fs"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess(D88FS_EXE, all, InDir(dir.path()));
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

}  // namespace
