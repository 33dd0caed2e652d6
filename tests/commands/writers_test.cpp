// d88put and d88merge as writers, against what loses work: a second writer
// at once, signals, an OUT that is not a plain file of one's own, failures
// after the rename and of standard output. OUT is always the old file or the
// whole new one, no edit is lost, nothing is left beside it, and the exit
// status says which.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

bool HaveStrace() {
    return std::system("strace -V >/dev/null 2>&1") == 0;
}

// The disk, and in two folders a block cut from it, each with an edit of its
// own: A's PROG and B's MUS00.
class WritersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(Disk(), StandardDisk(60).Build());
        for (const char* folder : {"a", "b"}) {
            std::filesystem::create_directory(PathOf(work / folder));
            ASSERT_EQ(RunProcess(D88CUT_EXE, {"d88cut", Disk()}, InDir(work / folder)).exitCode, 0);
        }
        Edit(work / "a/PROG", 100, 'A');
        Edit(work / "b/MUS00", 200, 'B');
        // Each folder holds only its own edit: a put writes every block it finds.
        for (const char* name : {"MUS00", "MUS01", "MUS02", "MUS03"})
            std::filesystem::remove(PathOf(work / ("a/" + std::string(name))));
        for (const char* name : {"PROG", "MUS01", "MUS02", "MUS03"})
            std::filesystem::remove(PathOf(work / ("b/" + std::string(name))));
    }
    static void Edit(const std::string& path, std::size_t at, unsigned char byte) {
        Bytes bytes = ReadFile(path);
        bytes[at] = byte;
        WriteFile(path, bytes);
    }
    std::string Disk() const { return work / "disk.d88"; }
    ProcessResult PutInPlace(const char* folder, const std::vector<std::string>& before = {}) {
        std::vector<std::string> args = {"env", "ASAN_OPTIONS=detect_leaks=0"};
        args.insert(args.end(), before.begin(), before.end());
        args.insert(args.end(), {D88PUT_EXE, "-C", work / folder, "-o", Disk(), Disk()});
        return RunProcess("/usr/bin/env", args, InDir(work.path()));
    }
    // Whether the disk holds A's edit and B's.
    std::pair<bool, bool> Edits() {
        ScratchDir cut;
        RunProcess(D88CUT_EXE, {"d88cut", Disk()}, InDir(cut.path()));
        return {ReadFile(cut / "PROG") == ReadFile(work / "a/PROG"),
                ReadFile(cut / "MUS00") == ReadFile(work / "b/MUS00")};
    }
    // Only the disk and the two folders: no new file, no lock.
    void ExpectNothingLeft() {
        EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"a", "b", "disk.d88"}));
    }
    ScratchDir work;
};

bool IsRefusalOfASecondWriter(const ProcessResult& result, const std::string& disk) {
    return result.exitCode == 1 &&
           (result.err == "d88put: " + disk + " is being written by another process\n" ||
            result.err == "d88put: " + disk + " changed while it was read\n");
}

TEST_F(WritersTest, TwoWritersAtOnceNeverLoseAnEdit) {
    const Bytes original = ReadFile(Disk());
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteFile(Disk(), original);
        ProcessResult a;
        ProcessResult b;
        std::thread first([&] { a = PutInPlace("a"); });
        std::thread second([&] { b = PutInPlace("b"); });
        first.join();
        second.join();
        const auto [hasA, hasB] = Edits();
        // Whoever exits 0 has its edit on the disk; whoever does not was refused.
        EXPECT_TRUE(a.exitCode == 0 ? hasA : IsRefusalOfASecondWriter(a, Disk())) << a.err;
        EXPECT_TRUE(b.exitCode == 0 ? hasB : IsRefusalOfASecondWriter(b, Disk())) << b.err;
        ExpectNothingLeft();
    }
}

// One writer's rename held back: the second, started meanwhile, is refused
// at once, and the first one's edit lands.
TEST_F(WritersTest, ASecondWriterIsRefusedWhileTheFirstHoldsOut) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    ProcessResult a;
    std::thread first([&] {
        a = PutInPlace("a", {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename", "-e",
                             "inject=rename:delay_enter=1500000"});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ProcessResult b = PutInPlace("b");
    // Every writer takes the same lock: a conversion into OUT too.
    ProcessResult c = RunProcess(D88CONV_EXE, {"d88conv", "-i", "0", "-o", Disk(), Disk()});
    first.join();
    EXPECT_EQ(b.exitCode, 1);
    EXPECT_EQ(b.out, "");
    EXPECT_EQ(b.err, "d88put: " + Disk() + " is being written by another process\n");
    EXPECT_EQ(c.exitCode, 1);
    EXPECT_EQ(c.err, "d88conv: " + Disk() + " is being written by another process\n");
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(Edits(), std::make_pair(true, false));
    ExpectNothingLeft();
}

// A signal at any moment of a large put: OUT is the old file or the new one,
// the program ends as the signal would end it, and nothing is left beside OUT.
// After SIGKILL the next writer of OUT removes what was left.
TEST_F(WritersTest, SignalsLeaveNothingBehind) {
    WriteFile(Disk(), Join(std::vector<Bytes>(24, StandardDisk(80).Build())));
    const Bytes old = ReadFile(Disk());
    ASSERT_EQ(RunProcess(D88PUT_EXE, {"d88put", "-C", work / "a", "-o", work / "new.d88", Disk()})
                  .exitCode,
              0);
    const Bytes fresh = ReadFile(work / "new.d88");
    std::filesystem::remove(PathOf(work / "new.d88"));
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGKILL};
    int caught = 0;
    for (int signal : signals) {
        for (int delay = 2000; delay <= 60000; delay += 9500) {
            SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delay));
            WriteFile(Disk(), old);
            const int status =
                RunAndSignal(D88PUT_EXE, {"d88put", "-C", "a", "-o", "disk.d88", "disk.d88"},
                             work.path(), delay, signal);
            const Bytes now = ReadFile(Disk());
            ASSERT_TRUE(now == old || now == fresh) << "OUT torn";
            if (status == 0) {
                EXPECT_EQ(now, fresh);
            } else {
                EXPECT_EQ(status, -signal);
                ++caught;
            }
            if (signal != SIGKILL) ExpectNothingLeft();
        }
    }
    EXPECT_GT(caught, 5) << "the signals came too late to test anything";
    // Whatever a killed writer left, the next writer of OUT removes.
    ASSERT_EQ(PutInPlace("b").exitCode, 0);
    ExpectNothingLeft();
}

// A merge whose walk comes back behind the copy it makes as BASE is read (an
// image whose disk size steps back, so that the index repeats the first, and
// OTHER's second of them repairs the sector again) still makes one copy: a
// signal as it is made removes it and the lock; after SIGKILL the next writer
// removes it.
TEST_F(WritersTest, SignalsLeaveNothingOfAMergeWhoseWalkComesBack) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    const auto disk = [](int status, unsigned char fill) {
        return DiskOf([=](int t, int r) {
                   TestSector sector = DiskSector(t, r);
                   if (t != 9 || r != 2) return sector;
                   if (fill != 0) sector.data.assign(sector.data.size(), fill);
                   return WithStatus(sector, status);
               })
            .Build();
    };
    const Bytes bad = disk(0xB0, 0);
    const Bytes old =
        Join({bad, D88Builder("BACK").SetDiskSize(-static_cast<std::int32_t>(bad.size())).Build()});
    WriteFile(work / "b/good.d88", Join({disk(0, 0), D88Builder("BACK").Build(), disk(0, 0)}));
    const std::vector<std::string> merge = {D88MERGE_EXE, "-o", "disk.d88", "disk.d88",
                                            "b/good.d88"};
    auto traced = [&](const std::vector<std::string>& strace) {
        std::vector<std::string> args = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-qq"};
        args.insert(args.end(), strace.begin(), strace.end());
        args.insert(args.end(), merge.begin(), merge.end());
        return RunProcess("/usr/bin/env", args, InDir(work.path()));
    };
    // Each new file's mode is set once, as it is made.
    const std::string trace = work / "trace.txt";
    WriteFile(Disk(), old);
    traced({"-o", trace, "-e", "trace=fchmod"});
    const std::vector<std::string> lines = SplitLines(ReadFile(trace));
    std::filesystem::remove(PathOf(trace));
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("fchmod(", 0) == 0; }),
              1)
        << "the merge made its copy more than once";
    for (const char* signal : {"TERM", "INT", "HUP", "PIPE", "KILL"}) {
        SCOPED_TRACE(signal);
        WriteFile(Disk(), old);
        ProcessResult result = traced({"-o", "/dev/null", "-e", "trace=fchmod", "-e",
                                       "inject=fchmod:signal=" + std::string(signal) + ":when=1"});
        EXPECT_EQ(result.exitCode, -1) << "not ended by the signal: " << result.err;
        EXPECT_EQ(ReadFile(Disk()), old);
        if (std::string(signal) != "KILL") ExpectNothingLeft();
    }
    // Written, with the images OTHER lacks unresolved; what the killed merge
    // left is gone.
    ProcessResult again = RunProcess(
        D88MERGE_EXE, {"d88merge", "-o", "disk.d88", "disk.d88", "b/good.d88"}, InDir(work.path()));
    EXPECT_EQ(again.exitCode, 2) << again.err;
    EXPECT_NE(ReadFile(Disk()), old);
    ExpectNothingLeft();
}

// The same for a conversion: the join of a large file, over an old OUT.
TEST_F(WritersTest, SignalsLeaveNothingOfAConversion) {
    WriteFile(Disk(), Join(std::vector<Bytes>(24, StandardDisk(80).Build())));
    const Bytes fresh = ReadFile(Disk());
    const Bytes old = ToBytes("the old OUT");
    int caught = 0;
    for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
        for (int delay = 2000; delay <= 40000; delay += 9500) {
            SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delay));
            WriteFile(work / "copy.d88", old);
            const int status = RunAndSignal(D88CONV_EXE, {"d88conv", "-o", "copy.d88", "disk.d88"},
                                            work.path(), delay, signal);
            const Bytes now = ReadFile(work / "copy.d88");
            ASSERT_TRUE(now == old || now == fresh) << "OUT torn";
            if (status != 0) {
                EXPECT_EQ(status, -signal);
                ++caught;
            } else {
                EXPECT_EQ(now, fresh);
            }
            std::filesystem::remove(PathOf(work / "copy.d88"));
            if (signal != SIGKILL) ExpectNothingLeft();
        }
    }
    EXPECT_GT(caught, 3) << "the signals came too late to test anything";
    ASSERT_EQ(RunProcess(D88CONV_EXE, {"d88conv", "-o", "copy.d88", "disk.d88"}, InDir(work.path()))
                  .exitCode,
              0);
    std::filesystem::remove(PathOf(work / "copy.d88"));
    ExpectNothingLeft();
}

TEST_F(WritersTest, OwnerGroupAndModeAreKept) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_EQ(chown(Disk().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(Disk().c_str(), 0640), 0);
    ProcessResult result = PutInPlace("a");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    struct stat status;
    ASSERT_EQ(stat(Disk().c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

#ifdef __linux__
// OUT's extended attributes stay with it, its access ACL among them (the
// bytes of one that lets user 4321 write); one that cannot be set is said,
// and the write goes on.
TEST_F(WritersTest, ExtendedAttributesAndTheAclAreKept) {
    const auto entry = [](unsigned tag, unsigned perm, std::uint32_t id) {
        return Bytes{static_cast<unsigned char>(tag),      static_cast<unsigned char>(tag >> 8),
                     static_cast<unsigned char>(perm),     0,
                     static_cast<unsigned char>(id),       static_cast<unsigned char>(id >> 8),
                     static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
    };
    const Bytes acl = Join({{2, 0, 0, 0},
                            entry(1, 6, ~0u),
                            entry(2, 6, 4321),
                            entry(4, 4, ~0u),
                            entry(0x10, 6, ~0u),
                            entry(0x20, 4, ~0u)});
    const Bytes note = ToBytes("kept");
    const struct {
        const char* what;
        std::vector<std::string> before;
        std::string err;
    } cases[] = {
        {"kept", {}, ""},
        {"one that cannot be set",
         {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsetxattr", "-e",
          "inject=fsetxattr:error=EOPNOTSUPP:when=1"},
         "d88put: warning: an extended attribute of " + Disk() +
             " (an ACL is one) could not be kept: Operation not supported\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.before.empty() && !HaveStrace()) continue;
        WriteFile(Disk(), StandardDisk(60).Build());
        if (setxattr(Disk().c_str(), "user.note", note.data(), note.size(), 0) != 0 ||
            setxattr(Disk().c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "this file system keeps no extended attributes";
        ProcessResult result = PutInPlace("a", c.before);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(Edits(), std::make_pair(true, false));
        const auto attribute = [&](const char* name) {
            Bytes value(256);
            const ssize_t got = getxattr(Disk().c_str(), name, value.data(), value.size());
            value.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            return value;
        };
        if (c.err.empty()) {
            EXPECT_EQ(attribute("system.posix_acl_access"), acl);
            EXPECT_EQ(attribute("user.note"), note);
        }
        ExpectNothingLeft();
    }
}
#endif

// OUT as it may be found: read-only, a dangling link, a name of 255 bytes,
// a file with another name, none at all; and a block file that is a
// dangling link.
TEST_F(WritersTest, OutAsItMayBeFound) {
    const Bytes old = ReadFile(Disk());
    auto put = [&](const std::string& out, const char* folder = "a") {
        return RunProcess(D88PUT_EXE, {"d88put", "-C", folder, "-o", out, "disk.d88"},
                          InDir(work.path()));
    };
    WriteFile(work / "ro.d88", old);
    ASSERT_EQ(chmod((work / "ro.d88").c_str(), 0444), 0);
    ProcessResult readOnly = put("ro.d88");
    EXPECT_EQ(readOnly.exitCode, 1);
    EXPECT_EQ(readOnly.err, "d88put: cannot write ro.d88: Permission denied\n");
    EXPECT_EQ(ReadFile(work / "ro.d88"), old);
    std::filesystem::remove(PathOf(work / "ro.d88"));

    std::filesystem::create_symlink("made.d88", PathOf(work / "link.d88"));
    ProcessResult dangling = put("link.d88");
    EXPECT_EQ(dangling.exitCode, 0) << dangling.err;
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf(work / "link.d88")));
    EXPECT_TRUE(std::filesystem::is_regular_file(PathOf(work / "made.d88")));
    const Bytes fresh = ReadFile(work / "made.d88");
    EXPECT_NE(fresh, old);
    // A new OUT is made as any new file is: 0666 less the umask.
    struct stat status;
    ASSERT_EQ(stat((work / "made.d88").c_str(), &status), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
    std::filesystem::remove(PathOf(work / "link.d88"));
    std::filesystem::remove(PathOf(work / "made.d88"));

    const std::string longName = std::string(251, 'n') + ".d88";
    ProcessResult longest = put(longName);
    EXPECT_EQ(longest.exitCode, 0) << longest.err;
    EXPECT_EQ(ReadFile(work / longName), fresh);
    std::filesystem::remove(PathOf(work / longName));

    WriteFile(work / "linked.d88", old);
    std::filesystem::create_hard_link(PathOf(work / "linked.d88"), PathOf(work / "other.d88"));
    ProcessResult linked = put("linked.d88");
    EXPECT_EQ(linked.exitCode, 0);
    EXPECT_EQ(linked.err,
              "d88put: warning: linked.d88 has 1 other name, which still names the old file\n");
    EXPECT_EQ(ReadFile(work / "linked.d88"), fresh);
    EXPECT_EQ(ReadFile(work / "other.d88"), old);
    std::filesystem::remove(PathOf(work / "linked.d88"));
    std::filesystem::remove(PathOf(work / "other.d88"));

    std::filesystem::remove(PathOf(work / "b/MUS01"));
    std::filesystem::create_symlink("nowhere", PathOf(work / "b/MUS01"));
    ProcessResult block = put("out.d88", "b");
    EXPECT_EQ(block.exitCode, 1);
    EXPECT_EQ(block.err, "d88put: cannot open b/MUS01: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(PathOf(work / "out.d88")));
    std::filesystem::remove(PathOf(work / "b/MUS01"));
    ExpectNothingLeft();
}

// Standard output fails: nothing is written, and exit 1 says so.
TEST_F(WritersTest, AFailedStandardOutputWritesNothing) {
    const Bytes old = ReadFile(Disk());
    ProcessOptions full;
    full.workDir = work.path();
    full.stdoutFile = "/dev/full";
    ProcessResult put =
        RunProcess(D88PUT_EXE, {"d88put", "-C", "a", "-o", "disk.d88", "disk.d88"}, full);
    EXPECT_EQ(put.exitCode, 1);
    EXPECT_EQ(put.err, "d88put: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(ReadFile(Disk()), old);
    WriteFile(work / "bad.d88", DiskOf([](int t, int r) {
                                    return t == 9 && r == 2 ? WithStatus(DiskSector(t, r), 0xB0)
                                                            : DiskSector(t, r);
                                }).Build());
    const Bytes bad = ReadFile(work / "bad.d88");
    ProcessResult merge =
        RunProcess(D88MERGE_EXE, {"d88merge", "-o", "bad.d88", "bad.d88", "disk.d88"}, full);
    EXPECT_EQ(merge.exitCode, 1);
    EXPECT_EQ(merge.err, "d88merge: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(ReadFile(work / "bad.d88"), bad);
    std::filesystem::remove(PathOf(work / "bad.d88"));
    ProcessResult conv = RunProcess(D88CONV_EXE, {"d88conv", "-o", "disk.imd", "disk.d88"}, full);
    EXPECT_EQ(conv.exitCode, 1);
    EXPECT_EQ(conv.err, "d88conv: cannot write to standard output: No space left on device\n");
    ExpectNothingLeft();
}

// The order that makes a copy last: the file synced before the rename, made
// exclusively, and its folder synced after it.
TEST_F(WritersTest, SyncedMadeExclusivelyRenamedAndTheFolderSynced) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    const std::string trace = work / "a/trace.txt";
    ProcessResult result =
        PutInPlace("a", {"strace", "-f", "-qq", "-o", trace, "-e", "trace=openat,fsync,rename"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> calls;
    std::string line;
    for (unsigned char c : ReadFile(trace)) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        calls.push_back(line);
        line.clear();
    }
    std::filesystem::remove(PathOf(trace));
    auto find = [&](const std::string& what, std::size_t from = 0) {
        for (std::size_t i = from; i < calls.size(); ++i) {
            if (calls[i].find(what) != std::string::npos) return i;
        }
        return calls.size();
    };
    const std::size_t made = find(".disk.d88.d88put-");
    ASSERT_LT(made, calls.size());
    EXPECT_NE(calls[made].find("O_EXCL"), std::string::npos) << calls[made];
    const std::size_t synced = find("fsync(", made);
    const std::size_t renamed = find("rename(", made);
    const std::size_t folder = find("O_DIRECTORY", renamed);
    const std::size_t folderSynced = find("fsync(", folder);
    EXPECT_LT(synced, renamed);
    EXPECT_LT(renamed, folder);
    EXPECT_LT(folderSynced, calls.size());
}

// A write broken off by a signal is written again.
TEST_F(WritersTest, WritesBrokenOffBySignalsGoOn) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    ASSERT_EQ(RunProcess(D88PUT_EXE, {"d88put", "-C", "a", "-o", "new.d88", "disk.d88"},
                         InDir(work.path()))
                  .exitCode,
              0);
    const Bytes fresh = ReadFile(work / "new.d88");
    std::filesystem::remove(PathOf(work / "new.d88"));
    // The copy's writes are the large ones: each in turn breaks off once.
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        ProcessResult result = RunProcess(
            "/usr/bin/env",
            {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
             "trace=pwrite64", "-e", "inject=pwrite64:error=EINTR:when=" + std::to_string(n),
             D88PUT_EXE, "-C", "a", "-o", "out.d88", "disk.d88"},
            InDir(work.path()));
        if (result.err.find("standard output") != std::string::npos) continue;  // a line's write
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFile(work / "out.d88"), fresh);
        std::filesystem::remove(PathOf(work / "out.d88"));
    }
    ExpectNothingLeft();
}

// A lock file that this writer cannot open or lock, or that is no regular
// file, is a refusal: no writer slips past the lock, and none waits on it.
TEST_F(WritersTest, ALockThatCannotBeHadIsARefusal) {
    const Bytes old = ReadFile(Disk());
    const std::string lock = work / ".disk.d88.d88lock";
    const struct {
        const char* planted;
        std::function<void()> plant;
        const char* reason;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0); }, "not a regular file"},
        {"a link", [&] { std::filesystem::create_symlink("elsewhere", PathOf(lock)); },
         "Too many levels of symbolic links"},
        {"a folder", [&] { std::filesystem::create_directory(PathOf(lock)); }, "Is a directory"},
    };
    for (const auto& planted : cases) {
        SCOPED_TRACE(planted.planted);
        planted.plant();
        ProcessResult result = RunProcess(
            D88PUT_EXE, {"d88put", "-C", "a", "-o", "disk.d88", "disk.d88"}, InDir(work.path()));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "d88put: cannot lock disk.d88: ./.disk.d88.d88lock: " +
                                  std::string(planted.reason) + "\n");
        EXPECT_EQ(ReadFile(Disk()), old);
        std::filesystem::remove(PathOf(lock));
    }
    ExpectNothingLeft();
}

// Which of a traced run's calls to call, counted as strace's when= counts
// them, is the first whose line holds text (the last, with last), among the
// lines after the first that holds after and before the first that holds
// before: 0 when none.
int CallNumber(const std::vector<std::string>& lines, const std::string& call,
               const std::string& text, const std::string& after = "",
               const std::string& before = "", bool last = false) {
    int count = 0;
    int found = 0;
    bool started = after.empty();
    for (const std::string& line : lines) {
        if (!before.empty() && line.find(before) != std::string::npos) break;
        const bool isCall = line.rfind(call + "(", 0) == 0;
        count += isCall ? 1 : 0;
        if (started && isCall && line.find(text) != std::string::npos && (last || found == 0))
            found = count;
        started = started || line.find(after) != std::string::npos;
    }
    return found;
}

// Whether done() comes true within 5 s, asked every 2 ms.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A lock file that cannot be told, or locked, is a refusal with its own
// error, and the lock file this writer made is gone; one it found there
// stays. A failed stat of FILE at the last check before the rename is a
// failed read of it, not a change.
TEST_F(WritersTest, FailedCallsOfTheLockAndTheLastCheck) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    const Bytes old = ReadFile(Disk());
    const std::string trace = work / "trace.txt";
    // Run in OUT's folder, so that the paths are those the lines name.
    auto put = [&](const std::vector<std::string>& strace) {
        std::vector<std::string> args = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-qq"};
        args.insert(args.end(), strace.begin(), strace.end());
        args.insert(args.end(), {D88PUT_EXE, "-C", "a", "-o", "disk.d88", "disk.d88"});
        return RunProcess("/usr/bin/env", args, InDir(work.path()));
    };
    ASSERT_EQ(put({"-o", trace, "-e", "trace=openat,newfstatat,rename"}).exitCode, 0);
    const std::vector<std::string> lines = SplitLines(ReadFile(trace));
    std::filesystem::remove(PathOf(trace));
    const std::string lockName = "\"./.disk.d88.d88lock\"";
    std::string lockFd;
    for (const std::string& line : lines) {
        if (lockFd.empty() && line.rfind("openat(", 0) == 0 &&
            line.find(lockName) != std::string::npos)
            lockFd = line.substr(line.rfind(' ') + 1);
    }
    ASSERT_NE(lockFd, "");
    const int lockFstat = CallNumber(lines, "newfstatat", "(" + lockFd + ", \"\"", lockName);
    const int lockStat = CallNumber(lines, "newfstatat", lockName);
    const int lastCheck =
        CallNumber(lines, "newfstatat", "\"disk.d88\"", "d88put-", "rename(", true);
    ASSERT_GT(lockFstat, 0);
    ASSERT_GT(lockStat, 0);
    ASSERT_GT(lastCheck, 0);
    const std::string cannotLock = "d88put: cannot lock disk.d88: ./.disk.d88.d88lock: ";
    const struct {
        const char* what;
        std::string inject;
        bool lockThere;  // left by a killed writer before the run
        std::string err;
    } cases[] = {
        {"the lock file's fstat", "newfstatat:error=EIO:when=" + std::to_string(lockFstat), false,
         cannotLock + "Input/output error\n"},
        {"the lock file's stat after flock",
         "newfstatat:error=EIO:when=" + std::to_string(lockStat), false,
         cannotLock + "Input/output error\n"},
        {"flock", "flock:error=ENOLCK", false, cannotLock + "No locks available\n"},
        {"flock of a lock file found there", "flock:error=ENOLCK", true,
         cannotLock + "No locks available\n"},
        {"FILE's stat at the last check", "newfstatat:error=EIO:when=" + std::to_string(lastCheck),
         false, "d88put: cannot read disk.d88: Input/output error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Disk(), old);
        if (c.lockThere) WriteFile(work / ".disk.d88.d88lock", Bytes());
        const std::string call = c.inject.substr(0, c.inject.find(':'));
        ProcessResult result =
            put({"-o", "/dev/null", "-e", "trace=" + call, "-e", "inject=" + c.inject});
        EXPECT_EQ(result.exitCode, 1);
        // The lines of a put go out before its last check, after the lock.
        EXPECT_EQ(result.out.empty(), c.err.rfind(cannotLock, 0) == 0) << result.out;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadFile(Disk()), old);
        if (c.lockThere) {
            EXPECT_TRUE(std::filesystem::exists(PathOf(work / ".disk.d88.d88lock")));
            std::filesystem::remove(PathOf(work / ".disk.d88.d88lock"));
        }
        ExpectNothingLeft();
    }
}

// Another process removes or replaces the lock file between the writer's
// open of it and its flock (the holder letting go, and a third writer making
// it anew): the writer takes only the lock file the folder names, which is
// then held against everyone else until the writer is done.
TEST_F(WritersTest, OnlyTheLockFileTheFolderNamesIsTaken) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    const std::string lock = work / ".disk.d88.d88lock";
    const struct {
        const char* what;
        std::function<void()> meddle;
    } cases[] = {
        {"removed", [&] { std::filesystem::remove(PathOf(lock)); }},
        {"replaced",
         [&] {
             WriteFile(work / "new-lock", Bytes());
             std::filesystem::rename(PathOf(work / "new-lock"), PathOf(lock));
         }},
    };
    const Bytes old = ReadFile(Disk());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Disk(), old);
        ProcessResult a;
        // Its first flock waits 0.3 s, its rename 1 s.
        std::thread writer([&] {
            a = PutInPlace("a", {"strace", "-qq", "-o", "/dev/null", "-e", "trace=flock,rename",
                                 "-e", "inject=flock:delay_enter=300000:when=1", "-e",
                                 "inject=rename:delay_enter=1000000"});
        });
        const bool opened = WaitFor([&] { return std::filesystem::exists(PathOf(lock)); });
        if (opened) c.meddle();
        // Once its new file is there, the writer holds the lock file the
        // folder names.
        const bool writing = opened && WaitFor([&] {
                                 for (const std::string& name : ListDir(work.path()))
                                     if (name.rfind(".disk.d88.d88put-", 0) == 0) return true;
                                 return false;
                             });
        const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_TRUE(writing) << "the writer never wrote";
        EXPECT_GE(fd, 0) << "no lock file while the writer writes";
        if (fd >= 0) {
            EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock file the folder names is free";
            close(fd);
        }
        writer.join();
        EXPECT_EQ(a.exitCode, 0) << a.err;
        EXPECT_NE(ReadFile(Disk()), old);
        ExpectNothingLeft();
    }
}

// In a shared folder, another user's lock file (0600 under umask 077) keeps
// this user's writer out while its holder writes.
TEST_F(WritersTest, AnotherUsersLockKeepsAWriterOut) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    if (geteuid() != 0 || !HaveCommand("setpriv --version"))
        GTEST_SKIP() << "only root can run a writer as another user";
    ASSERT_EQ(chmod(work.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(Disk().c_str(), 0666), 0);
    ProcessResult a;
    std::thread first([&] {
        a = RunProcess("/bin/sh",
                       {"sh", "-c",
                        "umask 077 && exec env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o "
                        "/dev/null -e trace=rename -e "
                        "inject=rename:delay_enter=1500000 \"$0\" -C a -o disk.d88 disk.d88",
                        D88PUT_EXE},
                       InDir(work.path()));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ProcessResult b = RunProcess("/usr/bin/setpriv",
                                 {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                  D88PUT_EXE, "-C", "b", "-o", "disk.d88", "disk.d88"},
                                 InDir(work.path()));
    first.join();
    EXPECT_EQ(b.exitCode, 1);
    EXPECT_EQ(b.err, "d88put: cannot lock disk.d88: ./.disk.d88.d88lock: Permission denied\n");
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(Edits(), std::make_pair(true, false));
    ExpectNothingLeft();
}

// Signals among shells: one ignored on entry (nohup, a script's background
// job) stays ignored; one that comes once OUT is replaced (at the rename, or
// before the folder's sync) does not end the write with a status that says
// it was interrupted.
TEST_F(WritersTest, SignalsAsShellsSendThem) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    ASSERT_EQ(RunProcess(D88PUT_EXE, {"d88put", "-C", "a", "-o", "new.d88", "disk.d88"},
                         InDir(work.path()))
                  .exitCode,
              0);
    const Bytes fresh = ReadFile(work / "new.d88");
    std::filesystem::remove(PathOf(work / "new.d88"));
    const Bytes old = ReadFile(Disk());
    const struct {
        const char* what;
        std::vector<std::string> before;
        std::string inject;
    } cases[] = {
        {"SIGHUP ignored on entry", {"--ignore-signal=HUP"}, "fsync:signal=HUP:when=1"},
        {"SIGINT ignored on entry", {"--ignore-signal=INT"}, "read:signal=INT:when=3"},
        {"SIGTERM at the rename", {}, "rename:signal=TERM"},
        {"SIGHUP before the folder's sync", {}, "fsync:signal=HUP:when=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Disk(), old);
        // env's options come before its assignments.
        std::vector<std::string> args = {"env"};
        args.insert(args.end(), c.before.begin(), c.before.end());
        const std::string call = c.inject.substr(0, c.inject.find(':'));
        args.insert(args.end(), {"ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o",
                                 "/dev/null", "-e", "trace=" + call, "-e", "inject=" + c.inject,
                                 D88PUT_EXE, "-C", "a", "-o", "disk.d88", "disk.d88"});
        ProcessResult result = RunProcess("/usr/bin/env", args, InDir(work.path()));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFile(Disk()), fresh);
        ExpectNothingLeft();
    }
}

// The other signals that end a write as a user meets them: Ctrl-\ in a
// terminal, and the file size limit that a write past it meets (ulimit -f).
// They remove the new file and the lock as SIGINT does, and end the program.
TEST_F(WritersTest, QuitAndTheFileSizeLimitLeaveNothingBehind) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    const Bytes old = ReadFile(Disk());
    const struct {
        const char* what;
        std::string script;
    } cases[] = {
        {"SIGQUIT as the copy is synced",
         "exec strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:signal=QUIT:when=1 "},
        {"a file size limit below the copy's", "ulimit -f 64; exec "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult result =
            RunProcess("/bin/sh",
                       {"sh", "-c", "ulimit -c 0; " + c.script + "\"$0\" -C a -o disk.d88 disk.d88",
                        D88PUT_EXE},
                       InDir(work.path()));
        EXPECT_EQ(result.exitCode, -1) << result.err;
        EXPECT_EQ(ReadFile(Disk()), old);
        ExpectNothingLeft();
    }
}

// After a killed writer, only the names the writers make are removed: a
// user's own hidden file beside OUT stays.
TEST_F(WritersTest, OnlyTheWritersOwnNewFilesAreRemoved) {
    for (const char* name :
         {".disk.d88.d88put-Ab12cD", ".disk.d88.d88merge-000000", ".disk.d88.d88old-backup",
          ".disk.d88.d88put-toolong7", ".disk.d88.d88lock-abcdef"})
        WriteFile(work / name, ToBytes("left"));
    ASSERT_EQ(PutInPlace("a").exitCode, 0);
    EXPECT_EQ(ListDir(work.path()),
              (std::vector<std::string>{".disk.d88.d88lock-abcdef", ".disk.d88.d88old-backup",
                                        ".disk.d88.d88put-toolong7", "a", "b", "disk.d88"}));
}

// A left copy that the user reads back (as FILE, as an OTHER, as a join's
// second IN) is one of the run's inputs: the run reads it whole and keeps it,
// and removes only the one it does not read.
TEST_F(WritersTest, ALeftCopyThatIsReadIsKept) {
    const struct {
        const char* what;
        std::string out;
        std::vector<std::string> run;  // the left copy read is its last
    } cases[] = {
        {"d88put's FILE", "disk.d88", {D88PUT_EXE, "-C", "a", "-o", "disk.d88"}},
        {"d88merge's OTHER", "disk.d88", {D88MERGE_EXE, "-o", "disk.d88", "disk.d88"}},
        {"a join's second IN", "new.d88", {D88CONV_EXE, "-o", "new.d88", "disk.d88"}},
    };
    const Bytes disk = ReadFile(Disk());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string read = "." + c.out + ".d88put-Ab12cD";
        WriteFile(work / read, disk);
        WriteFile(work / ("." + c.out + ".d88merge-000000"), ToBytes("left"));
        std::vector<std::string> run = c.run;
        run.push_back(read);
        ProcessResult result = RunProcess(run[0], run, InDir(work.path()));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFile(work / read), disk);
        std::vector<std::string> left = {read, "a", "b", "disk.d88"};
        if (c.out != "disk.d88") left.push_back(c.out);
        EXPECT_EQ(ListDir(work.path()), left);
        std::filesystem::remove(PathOf(work / read));
        if (c.out != "disk.d88") std::filesystem::remove(PathOf(work / c.out));
        WriteFile(Disk(), disk);
    }
}

// A file system that keeps no modes (FAT through FUSE) is no failure, but a
// warning; a read-only one says so.
TEST_F(WritersTest, FileSystemsThatCannotDoEverything) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    const Bytes old = ReadFile(Disk());
    auto put = [&](const std::string& trace, const std::string& inject) {
        return RunProcess("/usr/bin/env",
                          {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o",
                           "/dev/null", "-e", "trace=" + trace, "-e", "inject=" + inject,
                           D88PUT_EXE, "-C", "a", "-o", "disk.d88", "disk.d88"},
                          InDir(work.path()));
    };
    ProcessResult noModes = put("fchmod", "fchmod:error=ENOSYS");
    EXPECT_EQ(noModes.exitCode, 0);
    EXPECT_EQ(noModes.err,
              "d88put: warning: the mode of disk.d88 could not be set: Function not implemented\n");
    EXPECT_NE(ReadFile(Disk()), old);
    ExpectNothingLeft();
    WriteFile(Disk(), old);
    ProcessResult readOnly =
        put("access,faccessat,faccessat2", "access,faccessat,faccessat2:error=EROFS");
    EXPECT_EQ(readOnly.exitCode, 1);
    EXPECT_EQ(readOnly.err, "d88put: cannot write disk.d88: Read-only file system\n");
    EXPECT_EQ(ReadFile(Disk()), old);
    ExpectNothingLeft();
}

}  // namespace
