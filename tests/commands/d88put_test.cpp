// d88put run as a process: exact output, exit code, and the exact files left,
// including under failed system calls and a kill at any moment.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "disk/d88_layout.h"
#include "tests/support/d88_builder.h"
#include "tests/support/file_names.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

const std::vector<std::string> kBlocks = {"PROG", "MUS00", "MUS01", "MUS02", "MUS03"};
const std::vector<std::pair<int, int>> kProgSectors = {{8, 3},  {8, 4},  {8, 5},  {9, 1},
                                                       {9, 2},  {9, 3},  {9, 4},  {9, 5},
                                                       {10, 1}, {10, 2}, {10, 3}, {10, 4}};
constexpr std::int32_t kTrackBytes = 5 * (kSectorHeaderSize + 1024);

// Where the data of sector r of track t lies in a disk of DiskOf's shape.
std::size_t DataOffset(int track, int r) {
    return static_cast<std::size_t>(kImageHeaderSize + track * kTrackBytes +
                                    (r - 1) * (kSectorHeaderSize + 1024) + kSectorHeaderSize);
}

Bytes Edited(Bytes bytes) {
    for (std::size_t i = 0; i < bytes.size(); i += 97)
        bytes[i] ^= 0x5A;
    return bytes;
}

class D88PutTest : public ::testing::Test {
  protected:
    ProcessResult Put(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"d88put"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess(D88PUT_EXE, all, InDir(work.path()));
    }
    // The blocks as d88cut would cut them from a disk of DiskOf's shape.
    void WriteBlocks(const std::string& dir, const std::vector<std::string>& names) {
        const std::vector<std::vector<std::pair<int, int>>> sectors = {
            kProgSectors, {{57, 1}}, {{57, 2}}, {{57, 3}, {57, 4}}, {{57, 5}, {58, 1}}};
        for (std::size_t b = 0; b < kBlocks.size(); ++b) {
            for (const std::string& name : names) {
                if (name == kBlocks[b]) WriteFile(dir + "/" + name, Concat(sectors[b]));
            }
        }
    }
    std::string Disk() const { return work / "disk.d88"; }
    std::string Out() const { return work / "out.d88"; }
    // Runs writer under strace with the first call of syscall held back
    // delay microseconds, while another thread makes change to FILE after
    // changeAfter milliseconds: a FILE that changes while it is read.
    ProcessResult RunWhileFileChanges(const std::vector<std::string>& writer,
                                      const std::string& syscall, int delay, int changeAfter,
                                      const std::function<void(const std::string&)>& change) {
        std::thread changer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(changeAfter));
            change(Disk());
        });
        std::vector<std::string> args = {
            "env",
            "ASAN_OPTIONS=detect_leaks=0",
            "strace",
            "-f",
            "-qq",
            "-o",
            "/dev/null",
            "-e",
            "trace=" + syscall,
            "-e",
            "inject=" + syscall + ":delay_enter=" + std::to_string(delay) + ":when=1"};
        args.insert(args.end(), writer.begin(), writer.end());
        ProcessResult result = RunProcess("/usr/bin/env", args, InDir(work.path()));
        changer.join();
        return result;
    }

    ScratchDir work;
};

// size bytes of the file at path from at.
Bytes BytesAt(const std::string& path, std::int64_t at, std::size_t size) {
    std::ifstream in(PathOf(path), std::ios::binary);
    in.seekg(at);
    Bytes bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
}

std::string Lines(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t b = 0; b < kBlocks.size(); ++b) {
        text += words[b] == "keeping" ? "keeping ... " + kBlocks[b] + " (no file)\n"
                                      : words[b] + " ... " + kBlocks[b] + "\n";
    }
    return ConsoleText(text);
}

// Cut, change two blocks, put, and cut the result: the changed blocks come
// back, and OUT differs from FILE only in their sectors' data.
TEST_F(D88PutTest, RoundTrip) {
    const Bytes disk = StandardDisk(60).Build();
    WriteFile(Disk(), disk);
    WriteBlocks(work.path(), kBlocks);
    const Bytes prog = Edited(ReadFile(work / "PROG"));
    const Bytes mus02 = Edited(ReadFile(work / "MUS02"));
    WriteFile(work / "PROG", prog);
    WriteFile(work / "MUS02", mus02);

    ProcessResult result = Put({"-o", Out(), Disk()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, Lines({"putting", "unchanged", "unchanged", "putting", "unchanged"}));
    EXPECT_EQ(result.err, "");

    const Bytes out = ReadFile(Out());
    ASSERT_EQ(out.size(), disk.size());
    std::vector<std::pair<int, int>> written = kProgSectors;
    written.push_back({57, 3});
    written.push_back({57, 4});
    std::vector<bool> inData(disk.size(), false);
    for (const auto& [track, r] : written) {
        for (std::size_t k = 0; k < 1024; ++k)
            inData[DataOffset(track, r) + k] = true;
    }
    for (std::size_t i = 0; i < disk.size(); ++i) {
        if (out[i] != disk[i]) {
            ASSERT_TRUE(inData[i]) << "byte " << i << " changed";
        }
    }
    EXPECT_EQ(Bytes(out.begin() + DataOffset(8, 3), out.begin() + DataOffset(8, 3) + 1024),
              Bytes(prog.begin(), prog.begin() + 1024));
    EXPECT_EQ(ReadFile(Disk()), disk) << "FILE is only read";
    EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"MUS00", "MUS01", "MUS02", "MUS03",
                                                              "PROG", "disk.d88", "out.d88"}));
}

// A sparse FILE over 2 GiB whose last track runs across the 2 GiB mark: the
// copy reads and writes positions past 2^31 - 1, and OUT is FILE but for
// the block put.
TEST_F(D88PutTest, AFileOver2GiBIsCopiedWhole) {
    constexpr std::int64_t kFar = 0x7FFFFF00;
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(work.path(), error);
    if (error || space.available < std::uintmax_t{3} * kFar)
        GTEST_SKIP() << "no room for two 2 GiB files here";
    D88Builder disk = StandardDisk(60);
    disk.SetTrackOffset(100, static_cast<std::int32_t>(kFar)).SetDiskSize(INT32_MAX);
    Bytes far = D88Builder().AddTrack(0, {{50, 0, 1, 1, Bytes(1024, 0x77)}}).Build();
    far.erase(far.begin(), far.begin() + kImageHeaderSize);
    {
        std::ofstream out(Disk(), std::ios::binary);
        const Bytes head = disk.Build();
        out.write(reinterpret_cast<const char*>(head.data()),
                  static_cast<std::streamsize>(head.size()));
        out.seekp(kFar);
        out.write(reinterpret_cast<const char*>(far.data()),
                  static_cast<std::streamsize>(far.size()));
        ASSERT_TRUE(out.good());
    }
    WriteBlocks(work.path(), {"PROG"});
    const Bytes prog = Edited(ReadFile(work / "PROG"));
    WriteFile(work / "PROG", prog);
    ProcessResult result = Put({"-o", "out.d88", "disk.d88"});
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(result.exitCode, 0);
    ASSERT_EQ(std::filesystem::file_size(PathOf(Out())), kFar + far.size());
    EXPECT_EQ(BytesAt(Out(), kFar, far.size()), far);
    EXPECT_EQ(BytesAt(Out(), static_cast<std::int64_t>(DataOffset(8, 3)), 1024),
              Bytes(prog.begin(), prog.begin() + 1024));
}

// An image of over 2 GiB: its disk_size of 2^31 or more is the unsigned
// number it is, and its tracks, all past 2^31 in a sparse gap, are put to.
TEST_F(D88PutTest, AnImageOver2GiBIsPutTo) {
    constexpr std::int32_t kGap = INT32_MAX - kImageHeaderSize + 1;
    if (!HasRoomFor(work.path(), std::uintmax_t{6} << 30))
        GTEST_SKIP() << "no room for two 2 GiB files here";
    WriteSparseFile(Disk(), ImageWithGap(StandardDisk(60).Build(), 0, kGap));
    WriteBlocks(work.path(), {"PROG"});
    const Bytes prog = Edited(ReadFile(work / "PROG"));
    WriteFile(work / "PROG", prog);
    const ProcessResult result = Put({"-o", "out.d88", "disk.d88"});
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, Lines({"putting", "keeping", "keeping", "keeping", "keeping"}));
    const std::int64_t prog0 = std::int64_t{kGap} + static_cast<std::int64_t>(DataOffset(8, 3));
    EXPECT_EQ(BytesAt(Out(), prog0, 1024), Bytes(prog.begin(), prog.begin() + 1024));
    EXPECT_EQ(std::filesystem::file_size(PathOf(Out())),
              std::filesystem::file_size(PathOf(Disk())));
    // What was put reads back as the block.
    ScratchDir cut;
    ASSERT_EQ(RunProcess(D88CUT_EXE, {"d88cut", Out()}, InDir(cut.path())).exitCode, 0);
    EXPECT_EQ(ReadFile(cut / "PROG"), prog);
}

// A sparse file whose first image's disk_size carries the second to just
// under 2 GiB, and whose second image's tracks start at 2^31: d88ls lists
// them with their offsets, and d88merge repairs a sector there.
TEST_F(D88PutTest, TracksPast2GiBAreListedAndMerged) {
    constexpr std::int64_t kFar = 0x7FFFF000;
    constexpr std::int64_t kTracks = std::int64_t{1} << 31;
    if (!HasRoomFor(work.path(), std::uintmax_t{6} << 30))
        GTEST_SKIP() << "no room for two 2 GiB files here";
    const auto second = [](int status, unsigned char fill) {
        return D88Builder("FAR")
            .AddTrack(0, {WithStatus({0, 0, 1, 1, Bytes(256, fill)}, status)})
            .Build();
    };
    FilePieces pieces = {{0, D88Builder("FIRST").SetDiskSize(kFar).Build()}};
    for (const auto& piece :
         ImageWithGap(second(0xB0, 0x77), kFar, kTracks - kFar - kImageHeaderSize))
        pieces.push_back(piece);
    WriteSparseFile(Disk(), pieces);
    const Bytes good = second(0, 0x11);
    WriteFile(work / "good.d88", Join({D88Builder("FIRST").Build(), good}));

    const ProcessResult text = RunProcess(D88LS_EXE, {"d88ls", "disk.d88"}, InDir(work.path()));
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("image 1 track 0: 0,0,1,1=256"), std::string::npos) << text.out;
    const ProcessResult json =
        RunProcess(D88LS_EXE, {"d88ls", "--json", "disk.d88"}, InDir(work.path()));
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"offset\":" + std::to_string(kTracks - kFar)), std::string::npos);
    EXPECT_NE(json.out.find("\"data_offset\":" + std::to_string(kTracks + kSectorHeaderSize)),
              std::string::npos)
        << json.out;

    const ProcessResult merge = RunProcess(
        D88MERGE_EXE, {"d88merge", "-o", "out.d88", "disk.d88", "good.d88"}, InDir(work.path()));
    EXPECT_EQ(merge.err, "");
    ASSERT_EQ(merge.exitCode, 0) << merge.out;
    const Bytes header = BytesAt(Out(), kTracks, kSectorHeaderSize);
    EXPECT_EQ(header[kSectorStatusOffset], 0);
    EXPECT_EQ(BytesAt(Out(), kTracks + kSectorHeaderSize, 256), Bytes(256, 0x11));
    EXPECT_EQ(std::filesystem::file_size(PathOf(Out())),
              std::filesystem::file_size(PathOf(Disk())));
}

// OUT in any script, new or replaced.
TEST_F(D88PutTest, NamesInAnyScript) {
    WriteFile(Disk(), StandardDisk(60).Build());
    WriteBlocks(work.path(), kBlocks);
    WriteFile(work / "PROG", Edited(ReadFile(work / "PROG")));
    for (const std::string& name : ScriptFileNames()) {
        SCOPED_TRACE(name);
        for (int round = 0; round < 2; ++round) {
            ProcessResult result = Put({"-o", work / name, Disk()});
            EXPECT_EQ(result.exitCode, 0) << result.err;
            const Bytes out = ReadFile(work / name);
            const Bytes prog = ReadFile(work / "PROG");
            EXPECT_EQ(Bytes(out.begin() + DataOffset(8, 3), out.begin() + DataOffset(8, 3) + 1024),
                      Bytes(prog.begin(), prog.begin() + 1024));
        }
    }
    EXPECT_EQ(ListDir(work.path()).size(), 6 + ScriptFileNames().size());
}

TEST_F(D88PutTest, UnchangedDryRunFolderAndInPlace) {
    const Bytes disk = StandardDisk(60).Build();
    WriteFile(Disk(), disk);
    std::filesystem::create_directory(PathOf(work / "blocks"));
    WriteBlocks(work / "blocks", {"PROG", "MUS01"});

    // Nothing to change in place: FILE is not touched at all.
    auto before = std::filesystem::last_write_time(PathOf(Disk()));
    ProcessResult same = Put({"-C", work / "blocks", "-o", Disk(), Disk()});
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_EQ(same.out, Lines({"unchanged", "keeping", "unchanged", "keeping", "keeping"}));
    EXPECT_EQ(std::filesystem::last_write_time(PathOf(Disk())), before);

    // A copy with nothing changed is FILE's bytes.
    ProcessResult copy = Put({"-C", work / "blocks", "-o", Out(), Disk()});
    EXPECT_EQ(copy.exitCode, 0);
    EXPECT_EQ(ReadFile(Out()), disk);

    // A dry run says the same and writes nothing.
    WriteFile(work / "blocks/PROG", Edited(ReadFile(work / "blocks/PROG")));
    std::filesystem::remove(PathOf(Out()));
    ProcessResult dry = Put({"--dry-run", "-C", work / "blocks", "-o", Out(), Disk()});
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_EQ(dry.out, Lines({"putting", "keeping", "unchanged", "keeping", "keeping"}));
    EXPECT_FALSE(std::filesystem::exists(PathOf(Out())));

    // In place: FILE is replaced by the new copy, and nothing else is left.
    ProcessResult inPlace = Put({"-C", work / "blocks", "-o", Disk(), Disk()});
    EXPECT_EQ(inPlace.exitCode, 0);
    const Bytes now = ReadFile(Disk());
    EXPECT_NE(now, disk);
    const Bytes prog = ReadFile(work / "blocks/PROG");
    EXPECT_EQ(Bytes(now.begin() + DataOffset(8, 3), now.begin() + DataOffset(8, 3) + 1024),
              Bytes(prog.begin(), prog.begin() + 1024));
    EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"blocks", "disk.d88"}));
}

// Suspect sectors keep their marks unless asked, and a repeated ID's first
// copy is the one written; other images are copied as they are.
TEST_F(D88PutTest, MarksRepeatsAndOtherImages) {
    D88Builder first = DiskOf([](int t, int r) {
        if (t == 9 && r == 2) return WithStatus(DiskSector(t, r), 0xB0);
        if (t == 57 && r == 2) return Deleted(DiskSector(t, r));
        return DiskSector(t, r);
    });
    TestSector copy = DiskSector(57, 1);
    copy.data.assign(1024, 0xEE);
    first.AddTrack(57, {DiskSector(57, 1), Deleted(DiskSector(57, 2)), DiskSector(57, 3),
                        DiskSector(57, 4), DiskSector(57, 5), copy});
    const Bytes second = StandardDisk(3).Build();
    const Bytes disk = Join({first.Build(), second});
    WriteFile(Disk(), disk);
    WriteBlocks(work.path(), {"PROG", "MUS00", "MUS01"});
    for (const char* name : {"PROG", "MUS00", "MUS01"})
        WriteFile(work / name, Edited(ReadFile(work / name)));

    const std::string w = "d88put: warning: ";
    ProcessResult kept = Put({"-o", Out(), Disk()});
    EXPECT_EQ(kept.exitCode, 0);
    EXPECT_EQ(
        kept.err,
        ConsoleText(w + "PROG: sector 4,1,2,3 of track 9 keeps status 0xB0 (data CRC error)\n" + w +
                    "MUS00: track 57 holds 2 sectors with ID 28,1,1,3; the first was written\n" +
                    w + "MUS01: sector 28,1,2,3 of track 57 keeps its deleted mark\n"));
    Bytes out = ReadFile(Out());
    const std::size_t firstSize = disk.size() - second.size();
    EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(firstSize), out.end()), second);
    // The copy at the track's end is as it was.
    EXPECT_EQ(Bytes(out.end() - static_cast<std::ptrdiff_t>(second.size()) - 1024,
                    out.end() - static_cast<std::ptrdiff_t>(second.size())),
              Bytes(1024, 0xEE));
    const std::size_t status = DataOffset(9, 2) - kSectorHeaderSize + kSectorStatusOffset;
    EXPECT_EQ(out[status], 0xB0);

    ProcessResult cleared = Put({"--clear-status", "-o", Out(), Disk()});
    EXPECT_EQ(cleared.exitCode, 0);
    EXPECT_EQ(cleared.err,
              ConsoleText(
                  w + "MUS00: track 57 holds 2 sectors with ID 28,1,1,3; the first was written\n" +
                  w + "MUS01: sector 28,1,2,3 of track 57 keeps its deleted mark\n"));
    out = ReadFile(Out());
    EXPECT_EQ(out[status], 0);
    // Track 57 was added again after track 59: MUS00 and MUS01 lie there.
    const std::size_t moved = kImageHeaderSize + 60 * kTrackBytes + kSectorHeaderSize;
    for (std::size_t i = 0; i < firstSize; ++i) {
        bool data = false;
        for (const auto& [track, r] : kProgSectors)
            data = data || (i >= DataOffset(track, r) && i < DataOffset(track, r) + 1024);
        for (std::size_t at : {moved, moved + kSectorHeaderSize + 1024})
            data = data || (i >= at && i < at + 1024);
        if (!data && i != status) {
            ASSERT_EQ(out[i], disk[i]) << "byte " << i;
        }
    }
}

// Every refusal leaves OUT as it was, and the folder as it was.
TEST_F(D88PutTest, UsageAndRefusals) {
    const std::string usage =
        "Usage: d88put [-C DIR] [--clear-status] [--dry-run] -o OUT d88file\n";
    D88Builder noSector = StandardDisk(60, {{58, 1}});
    D88Builder shortSector =
        DiskOf([](int t, int r) { return DiskSector(t, r, t == 9 && r == 4 ? 512 : 1024); });
    struct Case {
        const char* what;
        Bytes disk;
        std::vector<std::string> blocks;  // written as cut, MUS01 of 1000 bytes when "short"
        std::vector<std::string> args;
        std::string err;
    };
    const std::string d = "d88put: ";
    const Case cases[] = {
        {"no -o", StandardDisk(60).Build(), kBlocks, {"disk.d88"}, usage},
        {"two files", StandardDisk(60).Build(), kBlocks, {"-o", "out.d88", "a", "b"}, usage},
        {"unknown option",
         StandardDisk(60).Build(),
         kBlocks,
         {"-x", "-o", "out.d88", "disk.d88"},
         d + "unknown option -x\n" + usage},
        {"-o without its value", StandardDisk(60).Build(), kBlocks, {"disk.d88", "-o"}, usage},
        {"no such FILE",
         {},
         kBlocks,
         {"-o", "out.d88", "missing.d88"},
         d + "cannot open missing.d88: No such file or directory\n"},
        {"no block file",
         StandardDisk(60).Build(),
         {},
         {"-o", "out.d88", "disk.d88"},
         d + "none of PROG, MUS00, MUS01, MUS02, MUS03 is in .\n"},
        {"wrong length",
         StandardDisk(60).Build(),
         {"PROG", "MUS01 short"},
         {"-o", "out.d88", "disk.d88"},
         d + "MUS01: the file holds 1000 bytes; the block holds 1024\n"},
        {"missing sector",
         noSector.Build(),
         kBlocks,
         {"-o", "out.d88", "disk.d88"},
         d + "MUS03: sector 29,0,1,3 of track 58 is missing\n"},
        {"short sector",
         shortSector.Build(),
         kBlocks,
         {"-o", "out.d88", "disk.d88"},
         d + "PROG: sector 4,1,4,3 of track 9 is short (512 of 1024 bytes)\n"},
        {"OUT a folder",
         StandardDisk(60).Build(),
         kBlocks,
         {"-o", "folder", "disk.d88"},
         d + "cannot write folder: Is a directory\n"},
    };
    ProcessResult version = Put({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, ConsoleText(std::string("d88put ") + D88CUT_VERSION + "\n"));
    ProcessResult help = Put({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind(ConsoleText(usage), 0), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (!c.disk.empty()) WriteFile(dir / "disk.d88", c.disk);
        std::vector<std::string> names;
        for (const std::string& name : c.blocks)
            names.push_back(name.substr(0, name.find(' ')));
        WriteBlocks(dir.path(), names);
        for (const std::string& name : c.blocks) {
            if (name.find(" short") != std::string::npos)
                WriteFile(dir / name.substr(0, name.find(' ')), Bytes(1000, 1));
        }
        std::filesystem::create_directory(PathOf(dir / "folder"));
        WriteFile(dir / "out.d88", ToBytes("the old OUT"));
        const std::vector<std::string> before = ListDir(dir.path());
        std::vector<std::string> args = {"d88put"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult result = RunProcess(D88PUT_EXE, args, InDir(dir.path()));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, ConsoleText(c.err));
        EXPECT_EQ(ReadFile(dir / "out.d88"), ToBytes("the old OUT"));
        EXPECT_EQ(ListDir(dir.path()), before);
    }
}

#ifndef _WIN32
// Whether strace, which can make any system call fail, is at hand.
bool HaveStrace() {
    return std::system("strace -V >/dev/null 2>&1") == 0;
}

// Each system call the writer makes to write fails once, at each of its
// calls in turn: OUT is always the old file or the whole new one, exit 0
// comes only with the new one, a failure always has its message, and no
// temporary file is left.
TEST_F(D88PutTest, FailedSystemCallsNeverTearOut) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    WriteFile(Disk(), StandardDisk(60).Build());
    WriteBlocks(work.path(), kBlocks);
    WriteFile(work / "PROG", Edited(ReadFile(work / "PROG")));
    const Bytes old = ToBytes("the old OUT");
    ASSERT_EQ(Put({"-o", "new.d88", "disk.d88"}).exitCode, 0);
    const Bytes fresh = ReadFile(work / "new.d88");
    std::filesystem::remove(PathOf(work / "new.d88"));

    // The calls a put makes, and what strace makes of each run.
    const char* const calls[] = {"openat", "read",  "write",      "pwrite64", "lseek", "fchmod",
                                 "fsync",  "close", "newfstatat", "rename",   "ioctl"};
    auto traced = [&](const std::vector<std::string>& strace) {
        std::vector<std::string> args = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f",
                                         "-qq"};
        args.insert(args.end(), strace.begin(), strace.end());
        args.insert(args.end(), {D88PUT_EXE, "-o", "out.d88", "disk.d88"});
        return RunProcess("/usr/bin/env", args, InDir(work.path()));
    };
    for (const char* call : calls) {
        WriteFile(Out(), old);
        const std::string trace = work / "trace.txt";
        ASSERT_EQ(traced({"-o", trace, "-e", std::string("trace=") + call}).exitCode, 0);
        int count = 0;
        for (const std::string& line : SplitLines(ReadFile(trace)))
            count += line.find(std::string(call) + "(") != std::string::npos ? 1 : 0;
        std::filesystem::remove(PathOf(trace));
        ASSERT_GT(count, 0) << call;
        const std::string name = call;
        const bool mustFail = name == "write" || name == "pwrite64" || name == "fsync" ||
                              name == "rename" || name == "fchmod";
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(std::string(call) + " call " + std::to_string(n) + " of " +
                         std::to_string(count));
            WriteFile(Out(), old);
            ProcessResult result =
                traced({"-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
                        std::string("inject=") + call + ":error=EIO:when=" + std::to_string(n)});
            const Bytes now = ReadFile(Out());
            ASSERT_TRUE(now == old || now == fresh) << "OUT torn";
            EXPECT_EQ(ListDir(work.path()),
                      (std::vector<std::string>{"MUS00", "MUS01", "MUS02", "MUS03", "PROG",
                                                "disk.d88", "out.d88"}));
            // A sanitizer's runtime whose own reads of /proc failed ends the
            // run with its own status, whatever the program did.
            if (result.err.find("Sanitizer") != std::string::npos) continue;
            // The exit status says whether OUT changed: 0 and 3 new, 1 old.
            if (result.exitCode == 0) {
                EXPECT_EQ(now, fresh);
                EXPECT_EQ(result.err, "");
            } else if (result.exitCode == 3) {
                EXPECT_EQ(now, fresh);
                EXPECT_EQ(result.err,
                          "d88put: out.d88 was written, but its folder could not be "
                          "synced: Input/output error\n");
            } else {
                // 1, or 127 where a sanitizer's build cannot even be loaded.
                EXPECT_EQ(now, old);
                EXPECT_NE(result.err, "");
            }
            // A failed write, sync or rename is never passed over.
            if (mustFail) {
                EXPECT_NE(result.exitCode, 0) << result.err;
            }
        }
    }
}

// Where the kernel shares blocks (its clone of the first block succeeds,
// here made to), the copy is made in the kernel; where that cannot be (an
// old kernel, another file system) or fails, at any call, it goes on through
// reads and writes, whole.
TEST_F(D88PutTest, AKernelCopyThatCannotBeMadeIsMadeOtherwise) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    WriteFile(Disk(), Join(std::vector<Bytes>(12, StandardDisk(164).Build())));
    WriteBlocks(work.path(), kBlocks);
    WriteFile(work / "PROG", Edited(ReadFile(work / "PROG")));
    ASSERT_EQ(Put({"-o", "new.d88", "disk.d88"}).exitCode, 0);
    const Bytes fresh = ReadFile(work / "new.d88");
    const auto put = [&](const std::string& inject) {
        std::vector<std::string> args = {"env",
                                         "ASAN_OPTIONS=detect_leaks=0",
                                         "strace",
                                         "-f",
                                         "-qq",
                                         "-o",
                                         work / "trace.txt",
                                         "-e",
                                         "trace=ioctl,copy_file_range",
                                         "-e",
                                         "inject=ioctl:retval=0"};
        if (!inject.empty()) args.insert(args.end(), {"-e", inject});
        args.insert(args.end(), {D88PUT_EXE, "-o", "out.d88", "disk.d88"});
        return RunProcess("/usr/bin/env", args, InDir(work.path()));
    };
    ProcessResult kernel = put("");
    EXPECT_EQ(kernel.exitCode, 0) << kernel.err;
    EXPECT_EQ(ReadFile(Out()), fresh);
    int copies = 0;
    for (const std::string& line : SplitLines(ReadFile(work / "trace.txt")))
        copies += line.find("copy_file_range(") != std::string::npos ? 1 : 0;
    ASSERT_GT(copies, 1) << "the copy was not made in the kernel";
    for (const char* error : {"EXDEV", "ENOSYS", "EIO"}) {
        for (const char* when : {"1", "2", "2+"}) {
            SCOPED_TRACE(std::string(error) + " at call " + when);
            WriteFile(Out(), ToBytes("the old OUT"));
            ProcessResult result =
                put(std::string("inject=copy_file_range:error=") + error + ":when=" + when);
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(ReadFile(Out()), fresh);
        }
    }
    std::filesystem::remove(PathOf(work / "trace.txt"));
}

// A write that says it wrote what it did not (the storage lies): the copy
// does not read back as planned, and OUT stays as it was. The second image,
// which no block touches, is checked byte for byte too.
TEST_F(D88PutTest, LyingWritesAreCaughtByTheReadBack) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    WriteFile(Disk(), Join({StandardDisk(60).Build(), StandardDisk(60).Build()}));
    WriteBlocks(work.path(), kBlocks);
    WriteFile(work / "PROG", Edited(ReadFile(work / "PROG")));
    ASSERT_EQ(Put({"-o", "new.d88", "disk.d88"}).exitCode, 0);
    const Bytes fresh = ReadFile(work / "new.d88");
    std::filesystem::remove(PathOf(work / "new.d88"));
    const Bytes old = ToBytes("the old OUT");
    // Written here, or (the kernel's clone made to succeed) in the kernel.
    int caught = 0;
    int caughtInKernel = 0;
    for (int n = 1; n <= 24; ++n) {
        const bool inKernel = n > 20;
        SCOPED_TRACE((inKernel ? "kernel copy call " : "write call ") + std::to_string(n));
        WriteFile(Out(), old);
        const std::string call = inKernel ? "copy_file_range" : "pwrite64";
        ProcessResult result = RunProcess(
            "/usr/bin/env",
            {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
             "trace=ioctl,pwrite64,copy_file_range", "-e",
             inKernel ? "inject=ioctl:retval=0" : "inject=ioctl:error=EOPNOTSUPP", "-e",
             "inject=" + call + ":retval=1:when=" + std::to_string(inKernel ? n - 20 : n),
             D88PUT_EXE, "-o", "out.d88", "disk.d88"},
            InDir(work.path()));
        const Bytes now = ReadFile(Out());
        ASSERT_TRUE(now == old || now == fresh) << "OUT torn";
        if (result.err.find("out.d88 did not read back as written") != std::string::npos) {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(now, old);
            ++caught;
            caughtInKernel += inKernel ? 1 : 0;
        }
    }
    EXPECT_GT(caught, 0) << "no lying write reached the copy";
    EXPECT_GT(caughtInKernel, 0) << "no lying kernel copy reached the copy";
}

// FILE changes while the put reads it (its sync is held back while FILE is
// touched): the copy is refused, and OUT stays as it was.
TEST_F(D88PutTest, FileThatChangesWhileReadIsRefused) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    WriteBlocks(work.path(), kBlocks);
    WriteFile(work / "PROG", Edited(ReadFile(work / "PROG")));
    WriteFile(work / "good.d88", StandardDisk(60).Build());
    // Its time moves; or another file of the same size and time takes its name.
    const std::function<void(const std::string&)> changes[] = {
        [](const std::string& path) {
            std::filesystem::last_write_time(
                PathOf(path),
                std::filesystem::last_write_time(PathOf(path)) - std::chrono::hours(1));
        },
        [](const std::string& path) {
            const std::string twin = path + ".twin";
            WriteFile(twin, ReadFile(path));
            std::filesystem::last_write_time(PathOf(twin),
                                             std::filesystem::last_write_time(PathOf(path)));
            std::filesystem::rename(PathOf(twin), PathOf(path));
        },
    };
    // And a join, whose second IN changes: it is watched as the first is.
    const std::vector<std::vector<std::string>> writers = {
        {D88PUT_EXE, "-o", "out.d88", "disk.d88"},
        {D88MERGE_EXE, "-o", "out.d88", "disk.d88", "good.d88"},
        {D88CONV_EXE, "-o", "out.d88", "good.d88", "disk.d88"}};
    for (const auto& writer : writers) {
        for (const auto& change : changes) {
            SCOPED_TRACE(writer[0]);
            WriteFile(Disk(), DiskOf([](int t, int r) {
                                  return t == 20 && r == 1 ? WithStatus(DiskSector(t, r), 0xB0)
                                                           : DiskSector(t, r);
                              }).Build());
            WriteFile(Out(), ToBytes("the old OUT"));
            const ProcessResult result = RunWhileFileChanges(writer, "fsync", 1500000, 300, change);
            const std::string program = std::filesystem::path(writer[0]).stem().string();
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, program + ": disk.d88 changed while it was read\n");
            EXPECT_EQ(ReadFile(Out()), ToBytes("the old OUT"));
            EXPECT_EQ(ListDir(work.path()),
                      (std::vector<std::string>{"MUS00", "MUS01", "MUS02", "MUS03", "PROG",
                                                "disk.d88", "good.d88", "out.d88"}));
        }
    }
}

// FILE is cut short, or a header of PROG's rewritten in place, after the
// plan read it and before the walk that the copy is made from (the new
// file's fchmod is held back meanwhile): that is FILE changed while it was
// read, never a copy that did not read back.
TEST_F(D88PutTest, FileThatChangesUnderTheWalkIsRefused) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    WriteBlocks(work.path(), kBlocks);
    WriteFile(work / "PROG", Edited(ReadFile(work / "PROG")));
    WriteFile(work / "good.d88", StandardDisk(60).Build());
    const std::function<void(const std::string&)> changes[] = {
        [](const std::string& path) {
            std::filesystem::resize_file(PathOf(path), DataOffset(59, 1));
        },
        [](const std::string& path) {
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(DataOffset(8, 3) - kSectorHeaderSize +
                                                   kSectorRecordOffset));
            file.put(9);
        },
    };
    const std::vector<std::vector<std::string>> writers = {
        {D88PUT_EXE, "-o", "out.d88", "disk.d88"},
        {D88MERGE_EXE, "-o", "out.d88", "disk.d88", "good.d88"}};
    for (const auto& writer : writers) {
        for (const auto& change : changes) {
            SCOPED_TRACE(writer[0]);
            WriteFile(Disk(), DiskOf([](int t, int r) {
                                  return t == 20 && r == 1 ? WithStatus(DiskSector(t, r), 0xB0)
                                                           : DiskSector(t, r);
                              }).Build());
            WriteFile(Out(), ToBytes("the old OUT"));
            const ProcessResult result = RunWhileFileChanges(writer, "fchmod", 700000, 200, change);
            const std::string program = std::filesystem::path(writer[0]).stem().string();
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, program + ": disk.d88 changed while it was read\n");
            EXPECT_EQ(ReadFile(Out()), ToBytes("the old OUT"));
        }
    }
}

// A stray table entry points into the data of a sector of PROG, or a
// short disk_size puts the next image's header there: putting PROG would
// change what a walk reads, so the put is refused, naming that walk.
TEST_F(D88PutTest, APutThatWouldChangeAWalkIsRefused) {
    const auto prog = static_cast<std::int32_t>(DataOffset(10, 1) + 100);
    D88Builder stray = StandardDisk(60);
    stray.SetTrackOffset(15, prog);
    Bytes imageInside = StandardDisk(60).SetDiskSize(prog).Build();
    Bytes second = D88Builder().Build();
    PutLE32(second, 0x1C, static_cast<std::uint32_t>(imageInside.size()) - prog);
    std::copy(second.begin(), second.end(), imageInside.begin() + prog);
    const struct {
        Bytes disk;
        const char* walk;
    } cases[] = {{stray.Build(), "the walk of image 0 track 15"},
                 {imageInside, "the header of image 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.walk);
        WriteFile(Disk(), c.disk);
        WriteBlocks(work.path(), {"PROG"});
        WriteFile(work / "PROG", Edited(ReadFile(work / "PROG")));
        for (const char* dryRun : {"--dry-run", "-o"}) {
            std::vector<std::string> args = {"-o", "out.d88", "disk.d88"};
            if (std::string(dryRun) == "--dry-run") args.insert(args.begin(), dryRun);
            ProcessResult result = Put(args);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, std::string("d88put: putting PROG would change ") + c.walk +
                                      "; nothing is written\n");
            EXPECT_FALSE(std::filesystem::exists(PathOf(Out())));
        }
    }
}

// Track 57's table entry points into the data of a long sector of track 59,
// where MUS00's sector lies whole: putting MUS00 would change track 59's
// sector, and so its walk, and the put is refused, naming it.
TEST_F(D88PutTest, APutInsideAnotherSectorsDataIsRefused) {
    TestSector mus00 = DiskSector(57, 1);
    mus00.sectorCount = 1;
    Bytes inner(kSectorHeaderSize);
    inner[0] = 28;
    inner[1] = 1;
    inner[2] = 1;
    inner[3] = 3;
    PutLE16(inner, kSectorCountOffset, 1);
    PutLE16(inner, kSectorDataSizeOffset, 1024);
    inner.insert(inner.end(), mus00.data.begin(), mus00.data.end());
    D88Builder disk = DiskOf([&inner](int t, int r) {
        TestSector sector = DiskSector(t, r);
        if (t != 59 || r != 1) return sector;
        sector.data.assign(4096, 0xE5);
        std::copy(inner.begin(), inner.end(), sector.data.begin() + 100);
        return sector;
    });
    disk.SetTrackOffset(57, static_cast<std::int32_t>(DataOffset(59, 1) + 100));
    WriteFile(Disk(), disk.Build());
    WriteBlocks(work.path(), {"MUS00"});
    WriteFile(work / "MUS00", Edited(ReadFile(work / "MUS00")));
    ProcessResult result = Put({"-o", "out.d88", "disk.d88"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "d88put: putting MUS00 would change the walk of image 0 track 59; nothing is "
              "written\n");
    EXPECT_FALSE(std::filesystem::exists(PathOf(Out())));
}

// A stray table entry points 7 bytes before MUS00's sector, so that its walk
// reads a header whose data_size is that sector's status: clearing the status
// would change that track's walk, and the put is refused, naming it.
TEST_F(D88PutTest, AStatusClearedOverAnotherTracksHeaderIsRefused) {
    D88Builder disk = DiskOf([](int t, int r) {
        TestSector sector = DiskSector(t, r);
        if (t == 57 && r == 1) return WithStatus(sector, 0xB0);
        // The stray header's sector count, 1, from the last bytes before it.
        if (t == 56 && r == 5) {
            sector.data[1021] = 1;
            sector.data[1022] = 0;
        }
        return sector;
    });
    disk.SetTrackOffset(100, static_cast<std::int32_t>(DataOffset(57, 1) - kSectorHeaderSize - 7));
    WriteFile(Disk(), disk.Build());
    WriteBlocks(work.path(), {"MUS00"});
    for (const char* dryRun : {"--dry-run", "-o"}) {
        std::vector<std::string> args = {"--clear-status", "-o", "out.d88", "disk.d88"};
        if (std::string(dryRun) == "--dry-run") args.insert(args.begin(), dryRun);
        ProcessResult result = Put(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "d88put: putting MUS00 would change the walk of image 0 track 100; "
                  "nothing is written\n");
        EXPECT_FALSE(std::filesystem::exists(PathOf(Out())));
    }
    // Without --clear-status the status is kept, and the put goes ahead.
    ProcessResult kept = Put({"-o", "out.d88", "disk.d88"});
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
}

// Killed at any moment while it writes a large file, d88put leaves OUT as
// the old file or the complete new one, never anything else.
TEST_F(D88PutTest, KillAtAnyMomentLeavesOldOrNew) {
    Bytes disk = Join(std::vector<Bytes>(32, StandardDisk(80).Build()));
    WriteFile(Disk(), disk);
    WriteBlocks(work.path(), kBlocks);
    WriteFile(work / "PROG", Edited(ReadFile(work / "PROG")));
    ASSERT_EQ(Put({"-o", "new.d88", "disk.d88"}).exitCode, 0);
    const Bytes fresh = ReadFile(work / "new.d88");
    const Bytes old = ToBytes("the old OUT");
    std::mt19937 random(12345);
    int killed = 0;
    for (int round = 0; round < 40; ++round) {
        WriteFile(Out(), old);
        int delay = static_cast<int>(random() % 60000);
        int exitCode =
            RunAndKill(D88PUT_EXE, {"d88put", "-o", "out.d88", "disk.d88"}, work.path(), delay);
        const Bytes now = ReadFile(Out());
        ASSERT_TRUE(now == old || now == fresh) << "OUT torn after " << delay << " us";
        if (exitCode == 0) {
            EXPECT_EQ(now, fresh);
        }
        killed += exitCode == -1 ? 1 : 0;
        for (const std::string& name : ListDir(work.path())) {
            if (name.rfind(".out.d88.d88put-", 0) == 0)
                std::filesystem::remove(PathOf(work / name));
        }
    }
    std::printf("killed %d of 40 runs before they ended\n", killed);
}
#endif

}  // namespace
