// d88conv judged by tools written elsewhere: MAME's floptool reads D88, IMD
// and HFE and writes raw images; libdsk's dsktrans writes IMD. Skipped
// where they are not installed.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/d88_builder.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

struct Geometry {
    const char* what;
    int cylinders;
    int sectors;
    int size;
    int media;
    int interleave;        // 1: sectors in ID order
    const char* floptool;  // floptool's raw format for it
    bool hfe;              // floptool reads no HFE of 42 cylinders or fewer
};

int SizeCode(int size) {
    int n = 0;
    while ((128 << n) < size)
        ++n;
    return n;
}

// The sectors of a track in the order the track holds them.
std::vector<int> Order(const Geometry& g) {
    std::vector<int> order;
    for (int start = 1; start <= g.interleave; ++start) {
        for (int r = start; r <= g.sectors; r += g.interleave)
            order.push_back(r);
    }
    return order;
}

TestSector Sector(const Geometry& g, int t, int r) {
    return TestSector{t / 2, t % 2, r, SizeCode(g.size), SectorPattern(t, r, g.size)};
}

Bytes D88Of(const Geometry& g, const std::function<TestSector(int, int)>& change = nullptr) {
    D88Builder disk("", g.media);
    for (int t = 0; t < 2 * g.cylinders; ++t) {
        std::vector<TestSector> sectors;
        for (int r : Order(g))
            sectors.push_back(change ? change(t, r) : Sector(g, t, r));
        disk.AddTrack(t, sectors);
    }
    return disk.Build();
}

// What a raw image of g holds: every sector in ID order.
Bytes RawOf(const Geometry& g) {
    Bytes raw;
    for (int t = 0; t < 2 * g.cylinders; ++t) {
        for (int r = 1; r <= g.sectors; ++r) {
            const Bytes sector = SectorPattern(t, r, g.size);
            raw.insert(raw.end(), sector.begin(), sector.end());
        }
    }
    return raw;
}

class OraclesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveCommand("command -v floptool")) GTEST_SKIP() << "floptool is not installed";
    }
    ProcessResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"env"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess("/usr/bin/env", all, InDir(dir.path()));
    }
    void Conv(const std::vector<std::string>& args) {
        std::vector<std::string> all = {D88CONV_EXE};
        all.insert(all.end(), args.begin(), args.end());
        ProcessResult result = Run(all);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    // floptool's raw image of in, which is of format.
    Bytes Floptool(const std::string& format, const std::string& in, const Geometry& g) {
        const std::string out = in + ".floptool";
        ProcessResult result = Run({"floptool", "flopconvert", format, g.floptool, in, out});
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        return ReadFile(dir / out);
    }
    ScratchDir dir;
};

const Geometry kGeometries[] = {
    {"2D with an interleave", 40, 16, 256, 0x00, 3, "2d", false},
    {"PC-98 2HD", 77, 8, 1024, 0x20, 1, "pc98", true},
    {"720K", 80, 9, 512, 0x10, 1, "pc", true},
};

// D88 to raw, IMD and HFE, each read by floptool to raw, and raw to D88 read
// back by floptool: all give the raw image the disk holds.
TEST_F(OraclesTest, EveryConversionReadsAsFloptoolReadsTheD88) {
    for (const Geometry& g : kGeometries) {
        SCOPED_TRACE(g.what);
        WriteFile(dir / "in.d88", D88Of(g));
        const Bytes raw = RawOf(g);
        ASSERT_EQ(Floptool("d88", "in.d88", g), raw);
        // An interleave is a loss for a raw image: its order is not kept.
        std::vector<std::string> toRaw = {"-f", "raw", "-o", "out.raw", "in.d88"};
        if (g.interleave > 1) toRaw.insert(toRaw.begin(), "--lossy");
        Conv(toRaw);
        EXPECT_EQ(ReadFile(dir / "out.raw"), raw);
        Conv({"-o", "out.imd", "in.d88"});
        EXPECT_EQ(Floptool("imd", "out.imd", g), raw);
        if (g.hfe) {
            Conv({"-o", "out.hfe", "in.d88"});
            EXPECT_EQ(Floptool("hfe", "out.hfe", g), raw);
        }
        Conv({"-f", "d88", "-o", "back.d88", "out.raw"});
        EXPECT_EQ(Floptool("d88", "back.d88", g), raw);
    }
}

// Damage floptool writes as good data, a missing sector as zeros: so does
// d88conv --lossy --fill 0, and refuses without --lossy.
TEST_F(OraclesTest, ADamagedDiskGoesToRawAsFloptoolWritesIt) {
    const Geometry& g = kGeometries[2];
    WriteFile(dir / "in.d88", D88Of(g, [&](int t, int r) {
                  TestSector sector = Sector(g, t, r);
                  if (t == 9 && r == 4) return WithStatus(sector, 0xB0);
                  if (t == 20 && r == 1) return Deleted(sector);
                  if (t == 57 && r == 3) sector.r = 30;  // sector 3 is missing
                  return sector;
              }));
    Conv({"--lossy", "--fill", "0", "-o", "out.img", "in.d88"});
    EXPECT_EQ(ReadFile(dir / "out.img"), Floptool("d88", "in.d88", g));
    ProcessResult refused = Run({D88CONV_EXE, "-o", "refused.img", "in.d88"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "refused.img")));
    Conv({"-o", "copy.d88", "in.d88"});
    EXPECT_EQ(ReadFile(dir / "copy.d88"), ReadFile(dir / "in.d88"));
}

// The second image of a file of two, split out and converted, is what
// floptool reads of it alone.
TEST_F(OraclesTest, TheSecondImageOfTwo) {
    const Geometry& g = kGeometries[2];
    Bytes second = D88Of(g, [&](int t, int r) {
        TestSector sector = Sector(g, t, r);
        sector.data.assign(sector.data.size(), static_cast<unsigned char>(t + r));
        return sector;
    });
    WriteFile(dir / "two.d88", Join({D88Of(g), second}));
    Conv({"-i", "1", "-o", "second.d88", "two.d88"});
    EXPECT_EQ(ReadFile(dir / "second.d88"), second);
    Conv({"-i", "1", "-o", "second.img", "two.d88"});
    EXPECT_EQ(ReadFile(dir / "second.img"), Floptool("d88", "second.d88", g));
}

// A track 0 in FM among MFM tracks: no raw image holds it, and floptool
// writes none; IMD and HFE do, and give back the bytes placed.
TEST_F(OraclesTest, AnFmTrackZeroGoesThroughImdAndHfe) {
    const Geometry& g = kGeometries[1];
    WriteFile(dir / "in.d88", D88Of(g, [&](int t, int r) {
                  if (t != 0) return Sector(g, t, r);
                  TestSector fm{0, 0, r, 0, SectorPattern(t, r, 128)};
                  return WithDensity(fm, 0x40);
              }));
    for (const char* format : {"imd", "hfe"}) {
        SCOPED_TRACE(format);
        Conv({"-o", std::string("out.") + format, "in.d88"});
        Conv({"-o", "back.d88", std::string("out.") + format});
        EXPECT_EQ(ReadFile(dir / "back.d88"), ReadFile(dir / "in.d88"));
    }
}

// IMD files that dsktrans wrote, converted to D88, give the raw images they
// were written from; dsktrans knows 2D and PC-98 2HD from a .libdskrc.
TEST_F(OraclesTest, ImdFilesOfDsktrans) {
    if (!HaveCommand("command -v dsktrans")) GTEST_SKIP() << "dsktrans is not installed";
    WriteFile(dir / ".libdskrc",
              ToBytes("[d88-2d]\nsides = alt\ncylinders = 40\nheads = 2\nsectors = 16\n"
                      "secbase = 1\nsecsize = 256\ndatarate = DD\nrwgap = 0x12\nfmtgap = 0x50\n"
                      "fm = N\nmultitrack = N\nskipdeleted = Y\n\n"
                      "[d88-2hd]\nsides = alt\ncylinders = 77\nheads = 2\nsectors = 8\n"
                      "secbase = 1\nsecsize = 1024\ndatarate = HD\nrwgap = 0x35\nfmtgap = 0x74\n"
                      "fm = N\nmultitrack = N\nskipdeleted = Y\n"));
    const char* const formats[] = {"d88-2d", "d88-2hd", "pcw720"};
    for (int i = 0; i < 3; ++i) {
        Geometry g = kGeometries[i];
        g.interleave = 1;
        SCOPED_TRACE(g.what);
        WriteFile(dir / "in.raw", RawOf(g));
        ProcessResult written = Run({"HOME=" + dir.path(), "dsktrans", "-itype", "raw", "-otype",
                                     "imd", "-format", formats[i], "in.raw", "in.imd"});
        ASSERT_EQ(written.exitCode, 0) << written.err;
        Conv({"-o", "in.d88", "in.imd"});
        Conv({"-f", "raw", "-o", "back.raw", "in.d88"});
        EXPECT_EQ(ReadFile(dir / "back.raw"), RawOf(g));
    }
}

}  // namespace
