// The bytes of IMD and HFE files as the formats' descriptions define them,
// read by the tests' own parser and cell decoder: record types, the mode
// byte, the maps and their order, the header's encoding bytes, the marks
// and every CRC, where floptool does not look.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/format_rules.h"
#include "formats/hfe_format.h"
#include "formats/imd_format.h"
#include "tests/support/format_oracles.h"

namespace {

// Builds a sector whose bytes climb by 13 modulo 256, starting from a value set by r, c and h.
// Sector 3 of cylinder 0, head 1 begins 22, 35, 48. Neighbouring bytes always differ, so no sector
// made here counts as one repeated byte unless a caller refills it.
ModelSector Sector(int c, int h, int r, int n, int density = kDensityDouble) {
    ModelSector sector = MadeSector(c, h, r, n, 0, density);
    sector.data.resize(static_cast<std::size_t>(SizeOfCode(n)));
    for (std::size_t i = 0; i < sector.data.size(); ++i)
        sector.data[i] = static_cast<unsigned char>(i * 13 + r * 7 + c * 3 + h);
    return sector;
}

// Takes the sector by value and returns the changed copy, so a caller must store the result.
// Status and mark are separate arguments because a sector can have a CRC error and a deleted mark
// at once.
ModelSector With(ModelSector sector, int status, int deleted) {
    sector.info.status = status;
    sector.info.deletedMark = deleted;
    return sector;
}

// Run this after the last change to any sector or track: every sector's count is brought up to
// date before its track is judged.
void Judge(DiskModel* model) {
    for (ModelTrack& track : model->tracks) {
        for (ModelSector& sector : track.sectors)
            sector.info.sectorCount = static_cast<int>(track.sectors.size());
        JudgeModelTrack(&track);
    }
}

// Track 0 in FM; track 1 in MFM with every record type, out of ID order,
// and IDs that need both maps.
DiskModel Model(int media) {
    DiskModel model;
    model.name = "BYTES";
    model.mediaType = media;
    for (int r = 1; r <= 16; ++r)
        model.tracks[0].sectors.push_back(Sector(0, 0, r, 0, kDensitySingle));
    ModelSector filled = Sector(0, 1, 2, 1);
    // One repeated value makes this the sector that IMD stores compressed, as record type 2.
    filled.data.assign(filled.data.size(), 0x55);
    // With no data mark there are no bytes to hold, so the data is emptied to match what a parser
    // finds.
    ModelSector none = With(Sector(0, 1, 6, 1), kStatusNoDataMark, 0);
    none.data.clear();
    // Sector 7 names cylinder 5 and sector 8 names head 0, which differ from the track's own place
    // and so force the cylinder map and the head map.
    model.tracks[1].sectors = {
        With(Sector(0, 1, 3, 1), kStatusDeletedData, kStatusDeletedData),
        Sector(0, 1, 1, 1),
        filled,
        With(Sector(0, 1, 4, 1), kStatusDataCrcError, 0),
        With(Sector(0, 1, 5, 1), kStatusDataCrcError, kStatusDeletedData),
        none,
        Sector(5, 1, 7, 1),
        Sector(0, 0, 8, 1),
    };
    Judge(&model);
    return model;
}

TEST(FormatBytesTest, ImdRecordsAsTheFormatDefinesThem) {
    const DiskModel model = Model(kMedia2D);
    std::vector<unsigned char> bytes;
    WriteImdImage(model, "01/01/2027 00:00:00", 0xE5, &bytes);
    ImdFile file;
    std::string why;
    ASSERT_TRUE(ParseImd(bytes, &file, &why)) << why;
    EXPECT_EQ(file.headerLine, "IMD 1.18: 01/01/2027 00:00:00");
    EXPECT_EQ(file.comment, "BYTES");
    ASSERT_EQ(file.tracks.size(), 2u);
    const ImdTrack& fm = file.tracks[0];
    EXPECT_EQ(fm.mode, 2);  // FM at 250 kbps
    EXPECT_EQ(fm.cylinder, 0);
    EXPECT_EQ(fm.headByte, 0);
    EXPECT_EQ(fm.sizeCode, 0);
    ASSERT_EQ(fm.sectors.size(), 16u);
    for (int r = 1; r <= 16; ++r) {
        EXPECT_EQ(fm.sectors[static_cast<std::size_t>(r - 1)].r, r);
        EXPECT_EQ(fm.sectors[static_cast<std::size_t>(r - 1)].type, 1);
    }
    const ImdTrack& mfm = file.tracks[1];
    EXPECT_EQ(mfm.mode, 5);  // MFM at 250 kbps
    EXPECT_EQ(mfm.cylinder, 0);
    EXPECT_EQ(mfm.headByte, 1 | 0x80 | 0x40);  // both maps follow
    EXPECT_EQ(mfm.sizeCode, 1);
    // In the track's order: r, c, h and the record type of each.
    const int expected[][4] = {{3, 0, 1, 3}, {1, 0, 1, 1}, {2, 0, 1, 2}, {4, 0, 1, 5},
                               {5, 0, 1, 7}, {6, 0, 1, 0}, {7, 5, 1, 1}, {8, 0, 0, 1}};
    // Stops the test here on a wrong count, since the loop indexes the eight rows of expected.
    ASSERT_EQ(mfm.sectors.size(), 8u);
    for (std::size_t i = 0; i < mfm.sectors.size(); ++i) {
        SCOPED_TRACE(i);
        const ImdSector& sector = mfm.sectors[i];
        EXPECT_EQ(sector.r, expected[i][0]);
        EXPECT_EQ(sector.c, expected[i][1]);
        EXPECT_EQ(sector.h, expected[i][2]);
        // A plain record is 1; a deleted mark adds 2 and a data error adds 4, so sector 5, with
        // both, is 7.
        EXPECT_EQ(sector.type, expected[i][3]);
        EXPECT_EQ(sector.size, 256);
        // The compressed sector must come back expanded to 256 bytes of 0x55, and the type 0
        // record empty.
        EXPECT_EQ(sector.data, model.tracks[1].sectors[i].data);
    }
    // 2HD: the modes of 500 kbps.
    std::vector<unsigned char> high;
    // Only the media type differs from the first image, so the change in modes comes from the data
    // rate alone.
    WriteImdImage(Model(kMedia2HD), "01/01/2027 00:00:00", 0xE5, &high);
    ASSERT_TRUE(ParseImd(high, &file, &why)) << why;
    EXPECT_EQ(file.tracks[0].mode, 0);
    EXPECT_EQ(file.tracks[1].mode, 3);
}

TEST(FormatBytesTest, HfeHeaderMarksAndCrcsAsTheFormatDefinesThem) {
    DiskModel model = Model(kMedia2D);
    model.writeProtect = 0x10;
    // This is the second sector in track order, numbered 1. Its data stays intact, so only the CRC
    // of its ID may be bad.
    model.tracks[1].sectors[1] = With(model.tracks[1].sectors[1], kStatusIdCrcError, 0);
    for (int r = 1; r <= 16; ++r) {
        model.tracks[2].sectors.push_back(Sector(1, 0, r, 1));
        model.tracks[3].sectors.push_back(Sector(1, 1, r, 1));
    }
    // Model judged its tracks before the status changed and cylinder 1 was added, so they are
    // judged again.
    Judge(&model);
    std::vector<unsigned char> bytes;
    WriteHfeImage(model, 0xE5, &bytes);
    HfeFile file;
    std::string why;
    ASSERT_TRUE(ParseHfe(bytes, &file, &why)) << why;
    EXPECT_EQ(file.revision, 0);
    EXPECT_EQ(file.cylinders, 2);
    EXPECT_EQ(file.sides, 2);
    EXPECT_EQ(file.encoding, 0x00);  // MFM
    EXPECT_EQ(file.bitRate, 250);
    EXPECT_EQ(file.rpm, 300);
    EXPECT_EQ(file.interfaceMode, 0x00);  // IBM PC, double density
    // The model is write-protected, and 0x00 is how HFE says writing is not allowed.
    EXPECT_EQ(file.writeAllowed, 0x00);
    // Track 0 side 0 is FM: its own encoding, which side 1 does not need.
    EXPECT_EQ(file.track0Side0Alt, 0x00);
    EXPECT_EQ(file.track0Side0Encoding, 0x02);
    // 0xFF means no separate encoding: side 1 follows the file's MFM.
    EXPECT_EQ(file.track0Side1Alt, 0xFF);
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        // Tracks alternate sides, so t = 3 reads cylinder 1, side 1. Only track 0 is decoded as
        // FM.
        const std::vector<CellSector> found = DecodeCells(file.samples[t / 2][t % 2], t == 0);
        const std::vector<ModelSector>& sectors = model.tracks[t].sectors;
        ASSERT_EQ(found.size(), sectors.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(i);
            const SectorInfo& info = sectors[i].info;
            const CellSector& cell = found[i];
            EXPECT_EQ(cell.c, info.id.c);
            EXPECT_EQ(cell.h, info.id.h);
            EXPECT_EQ(cell.r, info.id.r);
            EXPECT_EQ(cell.n, info.id.n);
            EXPECT_EQ(cell.idCrcGood, info.status != kStatusIdCrcError);
            // The ID is still checked above, but without a data mark there is no CRC or data to
            // compare.
            if (info.status == kStatusNoDataMark) {
                EXPECT_EQ(cell.dataMark, 0);
                continue;
            }
            // The verdict is used rather than the status, because sector 5 is deleted while its
            // status reports a CRC error.
            EXPECT_EQ(cell.dataMark, info.verdict.deletedData ? 0xF8 : 0xFB);
            EXPECT_EQ(cell.dataCrcGood, info.status != kStatusDataCrcError);
            // Compared even where a CRC is bad: the recorded damage must lie in the CRC and leave
            // the bytes unchanged.
            EXPECT_EQ(cell.data, sectors[i].data);
        }
    }
}

}  // namespace
