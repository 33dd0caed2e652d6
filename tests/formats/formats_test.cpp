// Each format's writer and reader: what a format holds comes back as it was
// written, damage included; what it cannot hold is named; and a cut or
// forged file is refused, never read past its end.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/d88_image.h"
#include "formats/d88_writer.h"
#include "formats/format_rules.h"
#include "formats/hfe_format.h"
#include "formats/imd_format.h"
#include "formats/raw_format.h"
#include "tests/support/files.h"

namespace {

// Sector r of cylinder c, head h, size code n, filled with a pattern of its
// own, or with one byte when fill is given.
ModelSector Sector(int c, int h, int r, int n, int fill = -1) {
    ModelSector sector = MadeSector(c, h, r, n, 0, kDensityDouble);
    sector.data.resize(static_cast<std::size_t>(SizeOfCode(n)));
    for (std::size_t i = 0; i < sector.data.size(); ++i)
        sector.data[i] =
            static_cast<unsigned char>(fill >= 0 ? fill : (i * 7 + c * 31 + r * 3 + h));
    return sector;
}

ModelSector With(ModelSector sector, int status, int deleted = 0) {
    sector.info.status = status;
    sector.info.deletedMark = deleted;
    return sector;
}

// Sets every sector_count to its track's count, and judges the tracks.
DiskModel Judged(DiskModel model) {
    for (ModelTrack& track : model.tracks) {
        for (ModelSector& sector : track.sectors)
            sector.info.sectorCount = static_cast<int>(track.sectors.size());
        JudgeModelTrack(&track);
    }
    return model;
}

// cylinders x 2 x sectors x (128 << n), in ID order.
DiskModel SoundDisk(int cylinders, int sectors, int n, int media = kMedia2D) {
    DiskModel model;
    model.mediaType = media;
    for (int c = 0; c < cylinders; ++c) {
        for (int h = 0; h < 2; ++h) {
            for (int r = 1; r <= sectors; ++r)
                model.tracks[TrackOf(media, c, h)].sectors.push_back(Sector(c, h, r, n));
        }
    }
    return Judged(model);
}

struct Codec {
    const char* name;
    std::function<void(const DiskModel&, std::vector<unsigned char>*)> write;
    std::function<bool(const std::vector<unsigned char>&, DiskModel*)> read;
};

std::vector<Codec> Codecs(const RawGeometry& geometry) {
    return {
        {"raw",
         [=](const DiskModel& m, std::vector<unsigned char>* out) {
             WriteRawImage(m, geometry, 0xE5, out);
         },
         [=](const std::vector<unsigned char>& b, DiskModel* m) {
             return ReadRawImage(b.data(), static_cast<std::int64_t>(b.size()), geometry, m);
         }},
        {"imd",
         [](const DiskModel& m, std::vector<unsigned char>* out) {
             WriteImdImage(m, "25/12/2026 00:00:00", 0xE5, out);
         },
         [](const std::vector<unsigned char>& b, DiskModel* m) {
             std::string why;
             return ReadImdImage(b.data(), static_cast<std::int64_t>(b.size()), m, &why);
         }},
        {"hfe",
         [](const DiskModel& m, std::vector<unsigned char>* out) { WriteHfeImage(m, 0xE5, out); },
         [](const std::vector<unsigned char>& b, DiskModel* m) {
             std::string why;
             return ReadHfeImage(b.data(), static_cast<std::int64_t>(b.size()), m, &why);
         }},
    };
}

std::vector<unsigned char> Written(const Codec& codec, const DiskModel& model) {
    std::vector<unsigned char> bytes;
    codec.write(model, &bytes);
    return bytes;
}

TEST(FormatsTest, ASoundDiskComesBackFromEveryFormat) {
    const DiskModel disk = SoundDisk(3, 9, 2);
    for (const Codec& codec : Codecs(RawGeometry{3, 2, 9, 2, kMedia2D})) {
        SCOPED_TRACE(codec.name);
        LossList losses;
        DiskModel back;
        ASSERT_TRUE(codec.read(Written(codec, disk), &back));
        EXPECT_TRUE(SameModel(back, disk));
    }
}

// One side: the track table indexed by cylinder, as the reader indexes a
// 1D disk, in every format and back; and a raw image of one side read so.
TEST(FormatsTest, ASingleSidedDiskKeepsItsTracksInEveryFormat) {
    DiskModel disk;
    disk.mediaType = kMedia1D;
    for (int c = 0; c < 40; ++c) {
        for (int r = 1; r <= 16; ++r)
            disk.tracks[c].sectors.push_back(Sector(c, 0, r, 1));
    }
    disk = Judged(disk);
    const RawGeometry geometry = GeometryOfModel(disk);
    EXPECT_EQ(geometry.cylinders, 40);
    EXPECT_EQ(geometry.heads, 1);
    for (const Codec& codec : Codecs(geometry)) {
        SCOPED_TRACE(codec.name);
        LossList losses;
        if (std::string(codec.name) == "raw") FindRawLosses(disk, geometry, &losses);
        if (std::string(codec.name) == "imd") FindImdLosses(disk, &losses);
        if (std::string(codec.name) == "hfe") FindHfeLosses(disk, &losses);
        EXPECT_TRUE(losses.empty()) << losses.size();
        DiskModel back;
        ASSERT_TRUE(codec.read(Written(codec, disk), &back));
        EXPECT_EQ(back.mediaType, kMedia1D);
        EXPECT_TRUE(SameModel(back, disk));
    }
    const std::vector<unsigned char> raw = Written(Codecs(geometry)[0], disk);
    EXPECT_EQ(raw.size(), 40u * 16 * 256);
    DiskModel read;
    ASSERT_TRUE(ReadRawImage(
        raw.data(), static_cast<std::int64_t>(raw.size()),
        RawGeometry{40, 1, 16, 1, MediaOfGeometry(RawGeometry{40, 1, 16, 1, 0})}, &read));
    EXPECT_EQ(read.tracks[1].sectors.at(0).info.id.c, 1);
    EXPECT_TRUE(read.tracks[41].sectors.empty());
    // A disk with no track at all: no cylinder, an empty raw image, read back.
    DiskModel empty;
    empty.mediaType = kMedia1D;
    const RawGeometry none = GeometryOfModel(empty);
    EXPECT_EQ(none.cylinders, 0);
    std::vector<unsigned char> nothing;
    WriteRawImage(empty, none, 0xE5, &nothing);
    EXPECT_TRUE(nothing.empty());
    EXPECT_TRUE(ReadRawImage(nothing.data(), 0, none, &read));
}

// Damage that IMD and HFE both record, and what HFE alone can: the cells
// of a bad ID CRC, and sectors of several sizes in a track.
TEST(FormatsTest, DamageComesBackAsItWasRecorded) {
    DiskModel both = SoundDisk(2, 5, 1);
    std::vector<ModelSector>& track = both.tracks[1].sectors;
    track[0] = With(track[0], 0xB0);
    track[1] = With(track[1], 0x10, 0x10);
    track[2] = With(track[2], 0xB0, 0x10);
    track[3] = With(track[3], 0xF0);
    track[3].data.clear();
    track[4] = Sector(0, 1, 1, 1, 0x55);  // a second copy of ID 0,1,1,1, bytes of one value
    track.push_back(Sector(9, 1, 6, 1));  // an ID that names another cylinder
    both.tracks[2].sectors.clear();
    for (int r = 1; r <= 16; ++r) {
        ModelSector fm = Sector(1, 0, r, 0);
        fm.info.density = kDensitySingle;
        both.tracks[2].sectors.push_back(fm);
    }
    both = Judged(both);
    for (const Codec& codec : Codecs(RawGeometry{})) {
        if (std::string(codec.name) == "raw") continue;
        SCOPED_TRACE(codec.name);
        DiskModel back;
        ASSERT_TRUE(codec.read(Written(codec, both), &back));
        EXPECT_TRUE(SameModel(back, both));
        LossList losses;
        if (std::string(codec.name) == "imd") FindImdLosses(both, &losses);
        if (std::string(codec.name) == "hfe") FindHfeLosses(both, &losses);
        EXPECT_TRUE(losses.empty());
    }

    DiskModel cells = SoundDisk(2, 4, 1);
    cells.tracks[3].sectors[1] = With(cells.tracks[3].sectors[1], 0xA0);
    cells.tracks[3].sectors[2] = Sector(1, 1, 3, 3);
    cells = Judged(cells);
    DiskModel back;
    ASSERT_TRUE(Codecs(RawGeometry{})[2].read(Written(Codecs(RawGeometry{})[2], cells), &back));
    EXPECT_TRUE(SameModel(back, cells));
}

std::vector<LossKind> KindsOf(const LossList& losses) {
    std::vector<LossKind> kinds;
    for (const FormatLoss& loss : losses)
        kinds.push_back(loss.kind);
    return kinds;
}

// One damaged sector at a time, and what each format says it would lose.
TEST(FormatsTest, EachFormatNamesWhatItCannotHold) {
    using K = LossKind;
    struct Case {
        const char* what;
        std::function<void(DiskModel*)> damage;
        std::vector<K> raw, imd, hfe;
    };
    const std::vector<Case> cases = {
        {"sound", [](DiskModel*) {}, {}, {}, {}},
        {"data CRC error",
         [](DiskModel* m) { m->tracks[1].sectors[2].info.status = 0xB0; },
         {K::kStatus},
         {},
         {}},
        {"ID CRC error",
         [](DiskModel* m) { m->tracks[1].sectors[2].info.status = 0xA0; },
         {K::kStatus},
         {K::kStatus},
         {}},
        {"no address mark",
         [](DiskModel* m) { m->tracks[1].sectors[2].info.status = 0xE0; },
         {K::kStatus},
         {K::kStatus},
         {K::kStatus}},
        {"deleted, mark and status",
         [](DiskModel* m) {
             m->tracks[1].sectors[2].info.deletedMark = 0x10;
             m->tracks[1].sectors[2].info.status = 0x10;
         },
         {K::kDeleted},
         {},
         {}},
        // A deleted-data mark comes back with status 0x10, and status 0x10
        // with the mark.
        {"deleted, the mark alone",
         [](DiskModel* m) { m->tracks[1].sectors[2].info.deletedMark = 0x10; },
         {K::kDeleted},
         {K::kStatusBack},
         {K::kStatusBack}},
        {"deleted, the status alone",
         [](DiskModel* m) { m->tracks[1].sectors[2].info.status = 0x10; },
         {K::kDeleted},
         {K::kDeletedMark},
         {K::kDeletedMark}},
        {"missing",
         [](DiskModel* m) { m->tracks[1].sectors.erase(m->tracks[1].sectors.begin() + 2); },
         {K::kMissing},
         {},
         {}},
        {"repeated",
         [](DiskModel* m) { m->tracks[1].sectors.push_back(m->tracks[1].sectors[0]); },
         {K::kRepeated},
         {},
         {}},
        {"short",
         [](DiskModel* m) { m->tracks[1].sectors[2].data.resize(100); },
         {K::kShort},
         {K::kShort},
         {K::kShort}},
        {"long",
         [](DiskModel* m) { m->tracks[1].sectors[2].data.resize(300); },
         {K::kLong},
         {K::kLong},
         {K::kLong}},
        {"an ID of another cylinder",
         [](DiskModel* m) { m->tracks[1].sectors[2].info.id.c = 7; },
         {K::kPlace},
         {},
         {}},
        {"interleave",
         [](DiskModel* m) { std::swap(m->tracks[1].sectors[0], m->tracks[1].sectors[3]); },
         {K::kInterleave},
         {},
         {}},
        {"another size",
         [](DiskModel* m) { m->tracks[1].sectors[3] = Sector(0, 1, 4, 2); },
         {K::kSizeCode, K::kMissing},
         {K::kLong, K::kMixedSizes},
         {}},
        {"FM",
         [](DiskModel* m) { m->tracks[1].sectors[0].info.density = kDensitySingle; },
         {K::kDensity},
         {K::kMixedDensity},
         {K::kMixedDensity}},
        {"reserved bytes",
         [](DiskModel* m) { m->tracks[1].sectors[0].info.reserved[2] = 1; },
         {K::kReserved},
         {K::kReserved},
         {K::kReserved}},
        {"named", [](DiskModel* m) { m->name = "GAME"; }, {K::kName}, {}, {K::kName}},
        {"a media its shape does not tell",
         [](DiskModel* m) { m->mediaType = kMedia2DD; },
         {K::kMedia},
         {K::kMedia},
         {K::kMedia}},
        {"protected",
         [](DiskModel* m) { m->writeProtect = 0x10; },
         {K::kWriteProtect},
         {K::kWriteProtect},
         {}},
        // Sector 2 of head 0 on head 1's track, between 2 and 3: out of its
        // place, and no interleave.
        {"equal numbers on two heads",
         [](DiskModel* m) {
             auto& sectors = m->tracks[1].sectors;
             sectors.insert(sectors.begin() + 2, Sector(0, 0, 2, 1));
         },
         {K::kPlace},
         {},
         {}},
        // No data mark: what IMD and HFE hold as unavailable data, with no
        // mark and no bytes; a deleted mark or bytes held are each a loss.
        {"no data mark, bytes held",
         [](DiskModel* m) { m->tracks[1].sectors[2] = With(Sector(0, 1, 3, 1), 0xF0); },
         {K::kStatus},
         {K::kStatus},
         {K::kStatus}},
        {"no data mark, a deleted mark",
         [](DiskModel* m) {
             ModelSector& sector = m->tracks[1].sectors[2];
             sector = With(Sector(0, 1, 3, 1), 0xF0, 0x10);
             sector.data.clear();
         },
         {K::kStatus, K::kDeleted, K::kShort},
         {K::kDeletedMark},
         {K::kDeletedMark}},
        {"no data mark, no bytes",
         [](DiskModel* m) {
             ModelSector& sector = m->tracks[1].sectors[2];
             sector = With(Sector(0, 1, 3, 1), 0xF0);
             sector.data.clear();
         },
         {K::kStatus, K::kShort},
         {},
         {}},
        {"numbers past the geometry",
         [](DiskModel* m) {
             for (int r = 5; r <= 12; ++r)
                 m->tracks[1].sectors.push_back(Sector(0, 1, r, 1));
         },
         {K::kNumber, K::kNumber, K::kNumber, K::kNumber, K::kNumber, K::kNumber, K::kNumber,
          K::kNumber},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskModel model = SoundDisk(2, 4, 1);
        c.damage(&model);
        model = Judged(model);
        LossList raw, imd, hfe;
        FindRawLosses(model, RawGeometry{2, 2, 4, 1, kMedia2D}, &raw);
        FindImdLosses(model, &imd);
        FindHfeLosses(model, &hfe);
        EXPECT_EQ(KindsOf(raw), c.raw);
        EXPECT_EQ(KindsOf(imd), c.imd);
        EXPECT_EQ(KindsOf(hfe), c.hfe);
    }
}

// Every field of the header and of each sector takes part in a comparison
// of models: a D88 built from another format is checked by it.
TEST(FormatsTest, ModelsDifferInEveryField) {
    const DiskModel sound = SoundDisk(2, 4, 1);
    const std::function<void(DiskModel*)> changes[] = {
        [](DiskModel* m) { m->name = "OTHER"; },
        [](DiskModel* m) { m->writeProtect = 0x10; },
        [](DiskModel* m) { m->mediaType = kMedia2HD; },
        [](DiskModel* m) { m->tracks[1].sectors[2].info.id.r = 9; },
        [](DiskModel* m) { m->tracks[1].sectors[2].info.sectorCount = 9; },
        [](DiskModel* m) { m->tracks[1].sectors[2].info.density = kDensitySingle; },
        [](DiskModel* m) { m->tracks[1].sectors[2].info.deletedMark = 0x10; },
        [](DiskModel* m) { m->tracks[1].sectors[2].info.status = 0xB0; },
        [](DiskModel* m) { m->tracks[1].sectors[2].info.reserved[4] = 1; },
        [](DiskModel* m) { m->tracks[1].sectors[2].data[7] ^= 1; },
        [](DiskModel* m) { m->tracks[1].sectors.pop_back(); },
    };
    for (std::size_t i = 0; i < sizeof changes / sizeof changes[0]; ++i) {
        SCOPED_TRACE(i);
        DiskModel changed = sound;
        changes[i](&changed);
        EXPECT_FALSE(SameModel(changed, sound));
    }
    EXPECT_TRUE(SameModel(sound, sound));
}

// A sector_count that is not the track's: no format but D88 keeps one.
TEST(FormatsTest, ASectorCountIsALossOfEveryFormat) {
    DiskModel model = SoundDisk(2, 4, 1);
    model.tracks[1].sectors[2].info.sectorCount = 9;
    JudgeModelTrack(&model.tracks[1]);
    LossList raw, imd, hfe;
    FindRawLosses(model, RawGeometry{2, 2, 4, 1, kMedia2D}, &raw);
    FindImdLosses(model, &imd);
    FindHfeLosses(model, &hfe);
    for (const LossList* losses : {&raw, &imd, &hfe})
        EXPECT_EQ(KindsOf(*losses), std::vector<LossKind>{LossKind::kSectorCount});
}

TEST(FormatsTest, AFullTurnIsNoRoomForMore) {
    DiskModel model = SoundDisk(1, 5, 3);
    for (int r = 6; r <= 8; ++r)
        model.tracks[0].sectors.push_back(Sector(0, 0, r, 3));
    model = Judged(model);
    LossList losses;
    FindHfeLosses(model, &losses);
    // The sectors that fit are kept, and only the rest named.
    ASSERT_EQ(KindsOf(losses), std::vector<LossKind>(3, LossKind::kLeftOut));
    EXPECT_EQ(losses[0].id.r, 6);
    std::vector<unsigned char> hfe;
    WriteHfeImage(model, 0xE5, &hfe);
    DiskModel back;
    std::string why;
    ASSERT_TRUE(ReadHfeImage(hfe.data(), static_cast<std::int64_t>(hfe.size()), &back, &why));
    ASSERT_EQ(back.tracks[0].sectors.size(), 5u);
    EXPECT_EQ(back.tracks[0].sectors[4].data, model.tracks[0].sectors[4].data);
    model.mediaType = kMedia2HD;
    losses.clear();
    FindHfeLosses(model, &losses);
    EXPECT_TRUE(losses.empty());
}

TEST(FormatsTest, UsualSizesTellTheirGeometry) {
    const struct {
        std::int64_t size;
        RawGeometry geometry;
    } usual[] = {{327680, {40, 2, 16, 1, kMedia2D}},   {655360, {80, 2, 16, 1, kMedia2DD}},
                 {737280, {80, 2, 9, 2, kMedia2DD}},   {1261568, {77, 2, 8, 3, kMedia2HD}},
                 {1228800, {80, 2, 15, 2, kMedia2HD}}, {1474560, {80, 2, 18, 2, kMedia2HD}}};
    for (const auto& u : usual) {
        RawGeometry found{};
        ASSERT_TRUE(GeometryOfSize(u.size, &found)) << u.size;
        EXPECT_EQ(RawImageSize(found), u.size);
        EXPECT_EQ(found.sectors, u.geometry.sectors);
        EXPECT_EQ(found.sizeCode, u.geometry.sizeCode);
        EXPECT_EQ(found.mediaType, u.geometry.mediaType);
        EXPECT_EQ(MediaOfGeometry(found), u.geometry.mediaType);
    }
    RawGeometry none{};
    EXPECT_FALSE(GeometryOfSize(327681, &none));
    EXPECT_FALSE(GeometryOfSize(0, &none));
}

// The media a format without a media byte gives back: 42 cylinders are
// still 2D (or 1D), 43 are 2DD (or 1DD); a high data rate is 2HD.
TEST(FormatsTest, AShapeTellsItsMedia) {
    const struct {
        bool highRate;
        int cylinders;
        int sides;
        int media;
    } shapes[] = {{false, 42, 2, kMedia2D},  {false, 43, 2, kMedia2DD}, {false, 42, 1, kMedia1D},
                  {false, 43, 1, kMedia1DD}, {true, 42, 2, kMedia2HD},  {true, 80, 1, kMedia2HD}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.cylinders) + " cylinders, " +
                     std::to_string(shape.sides) + " sides");
        EXPECT_EQ(MediaOfShape(shape.highRate, shape.cylinders, shape.sides), shape.media);
        const RawGeometry geometry{shape.cylinders, shape.sides, shape.highRate ? 18 : 16,
                                   shape.highRate ? 2 : 1, -1};
        EXPECT_EQ(MediaOfGeometry(geometry), shape.media);
    }
    // A 2D disk of 42 cylinders goes to IMD and HFE with no word of its media.
    const DiskModel disk = SoundDisk(42, 2, 1);
    LossList imd, hfe;
    FindImdLosses(disk, &imd);
    FindHfeLosses(disk, &hfe);
    EXPECT_EQ(KindsOf(imd), std::vector<LossKind>{});
    EXPECT_EQ(KindsOf(hfe), std::vector<LossKind>{});
}

// Every header field a model holds goes into the D88 image and back
// through the reader.
TEST(FormatsTest, TheD88WriterKeepsEveryHeaderField) {
    DiskModel model = SoundDisk(2, 3, 1, kMedia2HD);
    model.name = "SIXTEEN BYTES!!!";
    model.writeProtect = 0x10;
    ModelSector& odd = model.tracks[2].sectors[1];
    odd.info.reserved[4] = 0x7F;
    odd.info.density = kDensityHigh;
    odd.info.status = 0xB0;
    odd.data.resize(300);
    model = Judged(model);
    model.tracks[2].sectors[0].info.sectorCount = 9;
    model.tracks[1].sectors.clear();
    std::vector<unsigned char> bytes;
    AppendD88Image(model, &bytes);
    ScratchDir dir;
    WriteFile(dir / "out.d88", Bytes(bytes.begin(), bytes.end()));
    D88Image disk;
    ASSERT_TRUE(disk.Open((dir / "out.d88").c_str()));
    ASSERT_TRUE(disk.SelectImage(0));
    EXPECT_EQ(disk.GetDiskSize(), static_cast<int>(bytes.size()));
    DiskModel back;
    ASSERT_TRUE(ModelFromImage(&disk, &back, true));
    EXPECT_TRUE(SameModel(back, model));
}

// Every prefix of a written file, and files with a field forged: the
// readers say no or read what is there, and never read past the end
// (AddressSanitizer watches).
TEST(FormatsTest, CutAndForgedFilesAreRefused) {
    DiskModel disk = SoundDisk(2, 3, 1);
    disk.tracks[0].sectors[0] = Sector(0, 0, 1, 1, 0x33);
    disk = Judged(disk);
    for (const Codec& codec : Codecs(RawGeometry{})) {
        if (std::string(codec.name) == "raw") continue;
        SCOPED_TRACE(codec.name);
        const std::vector<unsigned char> whole = Written(codec, disk);
        for (std::size_t size = 0; size < whole.size(); size += size < 600 ? 1 : 997) {
            std::vector<unsigned char> cut(whole.begin(), whole.begin() + size);
            cut.shrink_to_fit();
            DiskModel back;
            codec.read(cut, &back);
        }
    }
    std::vector<unsigned char> hfe;
    WriteHfeImage(disk, 0xE5, &hfe);
    std::string why;
    DiskModel back;
    std::vector<unsigned char> forged = hfe;
    forged[0x200] = 0xFF;  // the first track's block, far past the end
    EXPECT_FALSE(
        ReadHfeImage(forged.data(), static_cast<std::int64_t>(forged.size()), &back, &why));
    EXPECT_EQ(why, "a track lies past the file's end");
    forged = hfe;
    forged[0x09] = 0;
    EXPECT_FALSE(
        ReadHfeImage(forged.data(), static_cast<std::int64_t>(forged.size()), &back, &why));
    // The track list: a length of 0xFFFF or 0, a track over the list, and a
    // track over the one after it.
    const struct {
        std::size_t at;
        std::vector<unsigned char> bytes;
        const char* why;
    } entries[] = {
        {0x202, {0xFF, 0xFF}, "a track lies over the header, the track list or another track"},
        {0x202, {0x00, 0x00}, "a track's length is 0, or more than a turn holds"},
        {0x200, {0x01, 0x00}, "a track lies over the header, the track list or another track"},
        {0x204, {0x02, 0x00}, "a track lies over the header, the track list or another track"},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.at);
        forged = hfe;
        std::copy(entry.bytes.begin(), entry.bytes.end(),
                  forged.begin() + static_cast<std::ptrdiff_t>(entry.at));
        EXPECT_FALSE(
            ReadHfeImage(forged.data(), static_cast<std::int64_t>(forged.size()), &back, &why));
        EXPECT_EQ(why, entry.why);
    }
    forged = hfe;
    std::copy_n("HXCHFEV3", 8, forged.begin());
    EXPECT_TRUE(LooksLikeHfe(forged.data(), static_cast<std::int64_t>(forged.size())));
    EXPECT_FALSE(
        ReadHfeImage(forged.data(), static_cast<std::int64_t>(forged.size()), &back, &why));
    EXPECT_EQ(why, "HFE version 3, which this reader does not read");
    std::vector<unsigned char> imd;
    WriteImdImage(disk, "25/12/2026 00:00:00", 0xE5, &imd);
    const std::size_t firstTrack = std::string(imd.begin(), imd.end()).find('\x1A') + 1;
    for (const auto& field : {std::make_pair(0, 9), std::make_pair(4, 7), std::make_pair(2, 5)}) {
        forged = imd;
        forged[firstTrack + static_cast<std::size_t>(field.first)] =
            static_cast<unsigned char>(field.second);
        EXPECT_FALSE(
            ReadImdImage(forged.data(), static_cast<std::int64_t>(forged.size()), &back, &why))
            << field.first;
    }
}

}  // namespace
