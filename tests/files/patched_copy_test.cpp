// The library's patched copy in process: what it writes, what it refuses,
// and that a refusal leaves the target as it was and nothing beside it.
#include "files/patched_copy.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"

namespace {

bool Refuse(const char* /*path*/, void* /*context*/, ReadErrors* /*errors*/) {
    return false;
}

bool Accept(const char* path, void* context, ReadErrors* /*errors*/) {
    *static_cast<std::string*>(context) = path;
    return true;
}

class PatchedCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        input.resize(200000);
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<unsigned char>(i * 7 + 3);
        WriteFile(dir / "in", input);
    }
    ScratchDir dir;
    Bytes input;
};

TEST_F(PatchedCopyTest, PatchesInAnyOrderAcrossBlocks) {
    const unsigned char a[] = {1, 2, 3};
    const Bytes b(70000, 0xEE);
    const FilePatch patches[] = {{65534, b.data(), static_cast<int>(b.size())}, {0, a, 3}};
    std::string checked;
    CopyResult result =
        WritePatchedCopy((dir / "in").c_str(), (dir / "out").c_str(), patches, 2, Accept, &checked);
    EXPECT_EQ(result.failure, CopyFailure::kNone);
    Bytes expected = input;
    std::copy(a, a + 3, expected.begin());
    std::copy(b.begin(), b.end(), expected.begin() + 65534);
    EXPECT_EQ(ReadFile(dir / "out"), expected);
    EXPECT_NE(checked.find(".out.d88copy-"), std::string::npos) << "checked before the rename";
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"in", "out"}));
}

// A copy made from what a caller reads: pieces that overlap, repeat, go back
// or leave gaps (which the copy reads itself), patches that come before or
// after their bytes were taken, a later one over the same bytes: the copy is
// the input, patched, exactly.
TEST_F(PatchedCopyTest, AStreamedCopyIsTheInputWhateverTheReadsGiveIt) {
    const unsigned char a[] = {9, 9};
    const unsigned char other[] = {8, 8, 8};
    CopySession session;
    ASSERT_EQ(
        BeginCopy("d88copy", (dir / "in").c_str(), (dir / "out").c_str(), false, &session).failure,
        CopyFailure::kNone);
    StreamedCopy copy;
    ASSERT_EQ(copy.Start(&session).failure, CopyFailure::kNone);
    const auto take = [&](std::size_t from, std::size_t size) {
        copy.Take(static_cast<std::int64_t>(from), input.data() + from, static_cast<int>(size));
    };
    take(0, 1000);
    take(500, 1000);                         // overlaps
    take(500, 1000);                         // repeats
    take(100, 50);                           // goes back
    take(9000, 3000);                        // after a gap
    copy.AddPatch(FilePatch{10000, a, 2});   // behind what was taken
    copy.AddPatch(FilePatch{170000, a, 2});  // ahead
    take(11000, 150000);
    copy.AddPatch(FilePatch{10000, a, 2});      // the same again
    copy.AddPatch(FilePatch{10001, other, 3});  // another over it: the later wins
    take(190000, 10000);                        // the rest: the copy reads it
    copy.AddPatch(FilePatch{199998, a, 2});
    EXPECT_EQ(copy.Finish(nullptr, nullptr, nullptr).failure, CopyFailure::kNone);
    Bytes expected = input;
    expected[10000] = 9;
    expected[10001] = expected[10002] = expected[10003] = 8;
    expected[170000] = expected[170001] = 9;
    expected[199998] = expected[199999] = 9;
    EXPECT_EQ(ReadFile(dir / "out"), expected);
    EndCopy(&session);
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"in", "out"}));
}

TEST_F(PatchedCopyTest, RefusalsLeaveTheTargetAsItWas) {
    WriteFile(dir / "out", ToBytes("old"));
    std::filesystem::create_directory(PathOf(dir / "folder"));
    struct Case {
        const char* what;
        std::string input;
        std::string output;
        CopyCheck check;
        CopyFailure failure;
    };
    const Case cases[] = {
        {"the check says no", dir / "in", dir / "out", Refuse, CopyFailure::kReadBack},
        {"no input", dir / "missing", dir / "out", nullptr, CopyFailure::kInput},
        {"a folder as output", dir / "in", dir / "folder", nullptr, CopyFailure::kOutputKind},
        {"no folder for the output", dir / "in", dir / "none/out", nullptr, CopyFailure::kOutput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CopyResult result =
            WritePatchedCopy(c.input.c_str(), c.output.c_str(), nullptr, 0, c.check, nullptr);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(ReadFile(dir / "out"), ToBytes("old"));
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"folder", "in", "out"}));
    }
}

#ifndef _WIN32
// A symbolic link at the output is followed: its file is replaced, with its
// mode, and the link stays.
TEST_F(PatchedCopyTest, LinksAreFollowedAndModesKept) {
    WriteFile(dir / "target", ToBytes("old"));
    std::filesystem::permissions(PathOf(dir / "target"), std::filesystem::perms(0640));
    std::filesystem::create_symlink("target", PathOf(dir / "link"));
    CopyResult result = WritePatchedCopy((dir / "in").c_str(), (dir / "link").c_str(), nullptr, 0,
                                         nullptr, nullptr);
    EXPECT_EQ(result.failure, CopyFailure::kNone);
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf(dir / "link")));
    EXPECT_EQ(ReadFile(dir / "target"), input);
    EXPECT_EQ(std::filesystem::status(PathOf(dir / "target")).permissions(),
              std::filesystem::perms(0640));
}
#endif

}  // namespace
