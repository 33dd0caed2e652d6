// The programs that read D88 files only, given a file another format's
// signature starts: each says what it is in one line and acts on none of
// it, however plausible a D88 reading of its bytes looks. An IMD file dated
// in the first ten seconds of a minute has '0' (0x30, 1D) where a D88 header
// has its media byte. A D88 file stays one, even one named "IMD ...".
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/d88_image.h"
#include "formats/disk_model.h"
#include "formats/hfe_format.h"
#include "formats/imd_format.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

// The disk d88cut is made for, under name, with media.
Bytes Disk(const std::string& name, int media) {
    D88Builder disk(name, media);
    for (int t = 0; t < 60; ++t) {
        std::vector<TestSector> sectors;
        for (int r = 1; r <= 5; ++r)
            sectors.push_back(DiskSector(t, r));
        disk.AddTrack(t, sectors);
    }
    return disk.Build();
}

DiskModel ModelOf(const Bytes& d88) {
    const ScratchDir dir;
    WriteFile(dir / "model.d88", d88);
    D88Image image;
    DiskModel model;
    EXPECT_TRUE(image.Open((dir / "model.d88").c_str()) && image.SelectImage(0) &&
                ModelFromImage(&image, &model, true));
    return model;
}

struct Case {
    const char* what;
    std::string seconds;  // an IMD file's; "" for the others
    const char* file;
    const char* words;  // "an IMD file"; null for a D88 file
    std::string name;   // a D88 file's disk name
};

class OtherFormatsTest : public ::testing::TestWithParam<Case> {
  protected:
    // The file of the case, written into the scratch folder.
    void SetUp() override {
        const Case& c = GetParam();
        const DiskModel model = ModelOf(Disk("STANDARD", 0x00));
        Bytes bytes;
        if (!c.seconds.empty()) {
            WriteImdImage(model, ("04/01/2027 15:54:" + c.seconds).c_str(), 0xE5, &bytes);
        } else if (std::string(c.what) == "HFE") {
            WriteHfeImage(model, 0xE5, &bytes);
        } else if (std::string(c.what) == "HFE version 3") {
            WriteHfeImage(model, 0xE5, &bytes);
            const std::string v3 = "HXCHFEV3";
            std::copy(v3.begin(), v3.end(), bytes.begin());
        } else {
            bytes = Disk(c.name, std::string(c.what) == "1D D88" ? 0x30 : 0x00);
        }
        WriteFile(dir / c.file, bytes);
        WriteFile(dir / "real.d88", Disk("STANDARD", 0x00));
    }
    ProcessResult Run(const char* program, const std::vector<std::string>& args) {
        return RunProcess(program, args, InDir(dir.path()));
    }
    ScratchDir dir;
};

TEST_P(OtherFormatsTest, EachD88ProgramSaysWhatItIsOrReadsIt) {
    const Case& c = GetParam();
    const std::string file = c.file;
    const bool d88 = c.words == nullptr;
    // A D88 file is compared and merged with itself.
    const std::string real = d88 ? file : "real.d88";
    const struct {
        const char* program;
        std::vector<std::string> args;
        int other;  // the exit code for another format's file
        int d88;    // and for a D88 file; -1: as its blocks make it
    } runs[] = {
        {D88CUT_EXE, {"d88cut", file}, 0, 0},
        {D88LS_EXE, {"d88ls", file}, 0, 0},
        {D88DIFF_EXE, {"d88diff", file, real}, 2, 0},
        {D88DIFF_EXE, {"d88diff", real, file}, 2, 0},
        {D88MERGE_EXE, {"d88merge", "-o", "merged.d88", real, file}, 1, 0},
        {D88MERGE_EXE, {"d88merge", "-o", "merged.d88", file, real}, 1, 0},
        {D88PUT_EXE, {"d88put", "-o", "put.d88", file}, 1, -1},
        {D88FS_EXE, {"d88fs", "ls", file}, 1, -1},
        {D88FS_EXE, {"d88fs", "rm", "-o", "fs.d88", file, "X.TXT"}, 1, -1},
    };
    for (const auto& run : runs) {
        const ProcessResult result = Run(run.program, run.args);
        SCOPED_TRACE(run.args[0] + " " + run.args[1] + " " + run.args[2 % run.args.size()]);
        if (d88) {
            EXPECT_EQ(result.err.find("not a D88 file"), std::string::npos) << result.err;
            if (run.d88 >= 0) {
                EXPECT_EQ(result.exitCode, run.d88);
            }
        } else {
            EXPECT_EQ(result.err, ConsoleText(run.args[0] + ": " + file + " is " + c.words +
                                              ", not a D88 file: d88conv reads it\n"));
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.exitCode, run.other);
        }
    }
    // A D88 file is cut, listed and merged as ever; of another format's
    // nothing is made.
    if (d88) {
        EXPECT_EQ(Run(D88LS_EXE, {"d88ls", file}).out.rfind("image 0: name \"" + c.name, 0), 0u);
        EXPECT_EQ(ReadFile(dir / "PROG").size(), 12288u);
        EXPECT_EQ(ReadFile(dir / "merged.d88"), ReadFile(dir / file));
    } else {
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{file, "real.d88"}));
    }
}

const Case kCases[] = {
    {"IMD", "00", "disk.imd", "an IMD file", ""},
    {"IMD", "09", "disk.imd", "an IMD file", ""},
    {"IMD", "10", "disk.imd", "an IMD file", ""},
    {"IMD", "59", "disk.imd", "an IMD file", ""},
    {"HFE", "", "disk.hfe", "an HFE file", ""},
    {"HFE version 3", "", "disk.hfe", "an HFE file", ""},
    {"1D D88", "", "one.d88", nullptr, "ONE SIDE"},
    // A name that ends in its field: a D88 writer's header.
    {"D88 named IMD", "", "named.d88", nullptr, "IMD 1.18: 04/01/"},
};

INSTANTIATE_TEST_SUITE_P(Files, OtherFormatsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = std::string(info.param.what) + info.param.seconds;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// Listed with D88 files, another format's is said in its place, between
// theirs, and the others are listed as ever.
TEST(OtherFormatsListTest, SaidInItsPlaceAmongD88Files) {
    ScratchDir dir;
    const DiskModel model = ModelOf(Disk("STANDARD", 0x00));
    Bytes imd;
    WriteImdImage(model, "04/01/2027 15:54:03", 0xE5, &imd);
    WriteFile(dir / "disk.imd", imd);
    WriteFile(dir / "real.d88", Disk("STANDARD", 0x00));
    ProcessOptions options = InDir(dir.path());
    options.stderrToStdout = true;
    const ProcessResult both =
        RunProcess(D88LS_EXE, {"d88ls", "real.d88", "disk.imd", "real.d88"}, options);
    const ProcessResult one = RunProcess(D88LS_EXE, {"d88ls", "real.d88"}, InDir(dir.path()));
    ASSERT_EQ(one.exitCode, 0);
    EXPECT_EQ(both.out, ConsoleText("real.d88:\n") + one.out +
                            ConsoleText("d88ls: disk.imd is an IMD file, not a D88 file: d88conv "
                                        "reads it\n\nreal.d88:\n") +
                            one.out);
    EXPECT_EQ(both.exitCode, 0);
}

// d88conv tells a file's format by the same rule: a D88 file named "IMD ..."
// is a D88 file to it too.
TEST(OtherFormatsConvTest, AD88FileNamedAsAnImdIsD88) {
    ScratchDir dir;
    const Bytes named = Disk("IMD 1.18: 04/01/", 0x00);
    WriteFile(dir / "named.d88", named);
    const ProcessResult result =
        RunProcess(D88CONV_EXE, {"d88conv", "-o", "copy.d88", "named.d88"}, InDir(dir.path()));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "copy.d88"), named);
}

}  // namespace
