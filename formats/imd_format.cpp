/*
 * Turns ImageDisk files into a DiskModel and back, and lists what writing one would lose.
 * ReadImdImage checks the signature, takes the name from the comment, then has ReadTrack walk the
 * track records through one Cursor; the media type is settled after the last of them.
 * WriteImdImage puts out the dated line and the name, then AppendTrack's record for each track
 * that has sectors. RecordTypeOf and StatusOfRecord translate sector states for both directions,
 * and the loss finder uses the same pair through kImdCapacity, so its report follows what the
 * writer does.
 */
#include "formats/imd_format.h"

#include <algorithm>
#include <cstring>

#include "disk/little_endian.h"
#include "formats/format_rules.h"

namespace {

// Shorter than the line the writer puts out, so files of other ImageDisk versions are accepted
// too.
const char kSignature[] = "IMD ";
const char kVersion[] = "IMD 1.18: ";
constexpr unsigned char kCommentEnd = 0x1A;
constexpr int kCylinderMapFlag = 0x80;
constexpr int kHeadMapFlag = 0x40;
constexpr int kHeadBits = 0x3F;
constexpr int kSizeTableCode = 0xFF;
constexpr int kLargestSizeCode = 6;
// The track header counts sectors in one byte.
constexpr int kMaxImdSectors = 255;
constexpr int kModeCount = 6;
constexpr int kFirstMfmMode = 3;

// The data rates of modes 0 to 2 (and, MFM, 3 to 5).
enum Rate { kRate500, kRate300, kRate250 };

// Record types: data follows whole for these; the next type up holds one
// byte that fills the sector.
constexpr int kUnavailable = 0;
constexpr int kNormal = 1;
constexpr int kDeletedBit = 2;
constexpr int kErrorBit = 4;
constexpr int kLastRecordType = 8;

bool IsFm(int density) {
    return density == kDensitySingle;
}

// The media type picks the rate and the density picks the half of the mode table: a 2HD track in
// MFM gives 0 + 3 = 3, a 2D track in FM gives 2 + 0 = 2. The 300 kbps modes are read but not
// written.
int ModeOf(const DiskModel& model, int density) {
    const int rate = model.mediaType == kMedia2HD ? kRate500 : kRate250;
    return rate + (IsFm(density) ? 0 : kFirstMfmMode);
}

// The one place a sector's D88 status and mark become an IMD record type.
int RecordTypeOf(const SectorInfo& info) {
    // With either mark missing there is no data to store, so both states share type 0 and read
    // back as kStatusNoDataMark.
    if (info.status == kStatusNoDataMark || info.status == kStatusNoAddressMark)
        return kUnavailable;
    // Deleted data is a mark and not an error. Any other status left here sets the error bit, so
    // distinct errors merge into one and come back as a data CRC error.
    const bool error = info.status != 0 && info.status != kStatusDeletedData;
    return kNormal + (info.verdict.deletedData ? kDeletedBit : 0) + (error ? kErrorBit : 0);
}

// And the one place a record type becomes a D88 status again; its deleted
// bit becomes the deleted mark.
int StatusOfRecord(int type) {
    if (type == kUnavailable) return kStatusNoDataMark;
    // Types run from 1, so one is taken off before the bits are tested: type 8 gives 7, then 6,
    // which is deleted and in error; type 3 gives 2, deleted only.
    const int kind = (type - 1) & ~1;  // the type less compression: 0, 2, 4 or 6
    // The error is tested first because a status holds one value; for types 7 and 8 the deleted
    // bit survives through deletedMark, which ReadTrack sets.
    if ((kind & kErrorBit) != 0) return kStatusDataCrcError;
    return (kind & kDeletedBit) != 0 ? kStatusDeletedData : 0;
}

// A CR or LF would end the name early when read back, and 0x1A would end the comment itself, so
// that the rest of the name would be taken for track records.
bool HoldsAsName(const std::string& name) {
    return name.find_first_of("\r\n\x1A") == std::string::npos;
}

// The status a sector has after being written and read again; a difference from its present status
// is what the format loses.
int StatusBack(const SectorInfo& info) {
    return StatusOfRecord(RecordTypeOf(info));
}

bool WritesData(const SectorInfo& info) {
    return RecordTypeOf(info) != kUnavailable;
}

// A track is written in its first sector's size.
int TrackSize(const ModelTrack& track, const ModelSector& /*sector*/) {
    // Needs a track with at least one sector; FindTrackLosses returns early on an empty one before
    // this can be reached.
    return SizeOfCode(track.sectors[0].info.id.n);
}

// Records hold a sector's data, a deleted bit and an error bit; a track
// holds one mode and one size code, and its IDs in any order.
constexpr FormatCapacity kImdCapacity = {
    true,   // name
    false,  // protection
    true,   // repeats
    true,   // order
    true,   // FM
    false,  // mixed density
    false,  // mixed sizes
    StatusBack, WritesData, TrackSize,
};

void FindTrackLosses(int t, const ModelTrack& track, LossList* losses) {
    if (track.sectors.empty()) return;
    // AppendTrack writes the first 255 sectors and drops the rest, which is reported once for the
    // whole track.
    if (track.sectors.size() > kMaxImdSectors)
        losses->push_back(FormatLoss{LossKind::kTooManySectors, t, SectorId{}, kMaxImdSectors});
    for (const ModelSector& sector : track.sectors) {
        if (sector.info.id.n > kLargestSizeCode)
            AddLoss(losses, LossKind::kSizeCode, t, sector, kLargestSizeCode);
    }
    FindSectorLosses(kImdCapacity, t, track, losses);
}

// Needs a track with sectors, as the first one supplies the mode and the size code. The order of
// the parts written here must match the order in which ReadTrack takes them.
void AppendTrack(const DiskModel& model, int t, int fill, std::vector<unsigned char>* out) {
    const std::vector<ModelSector>& sectors = model.tracks[t].sectors;
    const std::size_t count = std::min(sectors.size(), static_cast<std::size_t>(kMaxImdSectors));
    const SectorInfo& first = sectors[0].info;
    // Codes above 6 are written as 6, matching the kSizeCode loss that FindTrackLosses reports.
    const int sizeCode = first.id.n < kLargestSizeCode ? first.id.n : kLargestSizeCode;
    const int cylinder = CylinderOf(model.mediaType, t);
    const int side = HeadOf(model.mediaType, t);
    int flags = 0;
    // A map is needed as soon as one written sector's ID differs from the track's physical place.
    // Without it, a reader gives every sector the cylinder and head of the track header.
    for (std::size_t i = 0; i < count; ++i) {
        if (sectors[i].info.id.c != cylinder) flags |= kCylinderMapFlag;
        if (sectors[i].info.id.h != side) flags |= kHeadMapFlag;
    }
    const unsigned char head[] = {
        static_cast<unsigned char>(ModeOf(model, first.density)),
        static_cast<unsigned char>(cylinder), static_cast<unsigned char>(side | flags),
        static_cast<unsigned char>(count), static_cast<unsigned char>(sizeCode)};
    out->insert(out->end(), head, head + sizeof head);
    for (std::size_t i = 0; i < count; ++i)
        out->push_back(sectors[i].info.id.r);
    for (std::size_t i = 0; (flags & kCylinderMapFlag) != 0 && i < count; ++i)
        out->push_back(sectors[i].info.id.c);
    for (std::size_t i = 0; (flags & kHeadMapFlag) != 0 && i < count; ++i)
        out->push_back(sectors[i].info.id.h);
    const std::size_t size = static_cast<std::size_t>(SizeOfCode(sizeCode));
    for (std::size_t i = 0; i < count; ++i) {
        const int type = RecordTypeOf(sectors[i].info);
        // Type 0 is followed by no data, so the next sector's type byte comes straight after it.
        if (type == kUnavailable) {
            out->push_back(kUnavailable);
            continue;
        }
        // Starting from a full sector of fill pads short data; longer data is cut by the copy.
        // With 256 bytes held and a size of 512, the last 256 bytes are fill.
        std::vector<unsigned char> data(size, static_cast<unsigned char>(fill));
        const std::vector<unsigned char>& held = sectors[i].data;
        std::copy(held.begin(),
                  held.begin() + static_cast<std::ptrdiff_t>(std::min(held.size(), size)),
                  data.begin());
        bool same = true;
        for (unsigned char byte : data)
            same = same && byte == data[0];
        // A compressed type is the plain type plus one: a deleted sector holding 0xE5 throughout
        // goes from type 3 to 4, followed by a single 0xE5.
        out->push_back(static_cast<unsigned char>(type + (same ? 1 : 0)));
        if (same) {
            out->push_back(data[0]);
        } else {
            out->insert(out->end(), data.begin(), data.end());
        }
    }
}

// A reader of an IMD file's bytes that never reads past their end.
struct Cursor {
    const unsigned char* bytes;
    std::int64_t size;
    std::int64_t at;
    bool Take(std::int64_t count, const unsigned char** out) {
        // Comparing with the bytes left, rather than adding count to at, cannot overflow. On
        // failure neither at nor out changes.
        if (count < 0 || size - at < count) return false;
        *out = bytes + at;
        at += count;
        return true;
    }
};

bool Fail(std::string* why, const char* text) {
    *why = text;
    return false;
}

// The sectors of one track record, judged; false with why set.
bool ReadTrack(Cursor* in, DiskModel* model, std::string* why) {
    const unsigned char* head = nullptr;
    if (!in->Take(5, &head)) return Fail(why, "a track header is cut short");
    const int mode = head[0];
    const int cylinder = head[1];
    const int side = head[2] & kHeadBits;
    const int count = head[3];
    const int sizeCode = head[4];
    if (mode >= kModeCount) return Fail(why, "a track has an unknown mode");
    // Placed as on two sides until every track is read: then the sides the
    // file holds tell the media, and with it the track of each.
    const int place = TrackOf(kMedia2D, cylinder, side);
    // Checked before the place is used as an index into the model's tracks.
    if (place < 0) return Fail(why, "a track lies beyond cylinder 81 or head 1");
    if (sizeCode > kLargestSizeCode && sizeCode != kSizeTableCode)
        return Fail(why, "a track has an unknown sector size");
    ModelTrack& track = model->tracks[place];
    if (!track.sectors.empty()) return Fail(why, "a track appears twice");
    const unsigned char* numbers = nullptr;
    const unsigned char* cylinders = nullptr;
    const unsigned char* heads = nullptr;
    const unsigned char* sizes = nullptr;
    // Each map is taken only if those before it were whole, in file order. Pointers left null mean
    // the map is absent, and the track header's value is used instead.
    bool whole = in->Take(count, &numbers);
    whole = whole && ((head[2] & kCylinderMapFlag) == 0 || in->Take(count, &cylinders));
    whole = whole && ((head[2] & kHeadMapFlag) == 0 || in->Take(count, &heads));
    whole = whole &&
            (sizeCode != kSizeTableCode || in->Take(2 * static_cast<std::int64_t>(count), &sizes));
    if (!whole) return Fail(why, "a track's sector maps are cut short");
    const int density = mode < kFirstMfmMode ? kDensitySingle : kDensityDouble;
    for (int i = 0; i < count; ++i) {
        const int size = sizes != nullptr ? ReadLE16(sizes + static_cast<std::ptrdiff_t>(2) * i)
                                          : SizeOfCode(sizeCode);
        int n = 0;
        // Finds the smallest code whose size is not below the one given, then asks for an exact
        // match: 512 stops at code 2 and passes, while 600 stops at 3, which is 1024 bytes, and
        // fails.
        while (n < kLargestSizeCode && SizeOfCode(n) < size)
            ++n;
        if (SizeOfCode(n) != size) return Fail(why, "a sector's size is no size code's");
        track.sectors.push_back(MadeSector(cylinders != nullptr ? cylinders[i] : cylinder,
                                           heads != nullptr ? heads[i] : side, numbers[i], n, count,
                                           density));
        const unsigned char* type = nullptr;
        // The type is looked at only if Take succeeded, since otherwise the pointer is still null.
        if (!in->Take(1, &type) || *type > kLastRecordType)
            return Fail(why, "a sector record is cut short or of an unknown type");
        SectorInfo& info = track.sectors.back().info;
        if (*type == kUnavailable) {
            info.status = StatusOfRecord(*type);
            continue;
        }
        const int kind = (*type - 1) & ~1;  // the type less compression: 0, 2, 4 or 6
        const bool compressed = ((*type - 1) & 1) != 0;
        const unsigned char* data = nullptr;
        // A compressed record takes up one byte of the file however large the sector is, so the
        // cursor must move by that one byte.
        if (!in->Take(compressed ? 1 : size, &data))
            return Fail(why, "a sector's data is cut short");
        std::vector<unsigned char>& bytes = track.sectors.back().data;
        if (compressed) {
            bytes.assign(static_cast<std::size_t>(size), data[0]);
        } else {
            bytes.assign(data, data + size);
        }
        if ((kind & kDeletedBit) != 0) info.deletedMark = kStatusDeletedData;
        info.status = StatusOfRecord(*type);
    }
    // Modes 0 and 3 both leave remainder 0, the 500 kbps rate. One such track marks the whole disk
    // as 2HD, and later tracks at lower rates do not undo it.
    if (mode % kFirstMfmMode == kRate500) model->mediaType = kMedia2HD;
    // Judged last, when the marks, statuses and data of all its sectors are in place.
    JudgeModelTrack(&track);
    return true;
}

}  // namespace

bool LooksLikeImd(const unsigned char* bytes, std::int64_t size) {
    const std::int64_t length = sizeof kSignature - 1;
    return size >= length && std::memcmp(bytes, kSignature, static_cast<std::size_t>(length)) == 0;
}

namespace {

// The name a comment gives: its first line, cut at a NUL, at most a D88
// name's bytes.
std::string NameOfComment(const std::string& comment) {
    // The length of 3 is given so that the NUL counts as one of the characters searched for;
    // without it the string would end after the line feed.
    std::string name = comment.substr(0, comment.find_first_of(std::string("\r\n\0", 3)));
    return name.substr(0, kDiskNameLength);
}

}  // namespace

// For the comment "DISK", CR, LF, "abc" and the name "DISK", 9 bytes less 4 of name and 2 of line
// ends leaves 3. The result is held at 0 or more.
int CommentBytesNotKept(const std::string& comment, const std::string& name) {
    const auto lineEnds = std::count_if(comment.begin(), comment.end(),
                                        [](char c) { return c == '\r' || c == '\n'; });
    const int kept = static_cast<int>(name.size() + static_cast<std::size_t>(lineEnds));
    return std::max(0, static_cast<int>(comment.size()) - kept);
}

bool ReadImdImage(const unsigned char* bytes, std::int64_t size, DiskModel* model, std::string* why,
                  std::string* comment) {
    if (!LooksLikeImd(bytes, size)) return Fail(why, "no IMD signature");
    // The first 0x1A ends the comment, and the track records start at the byte after it. Failures
    // up to here leave model as it was; a later one in ReadTrack leaves it partly filled.
    const void* end = std::memchr(bytes, kCommentEnd, static_cast<std::size_t>(size));
    if (end == nullptr) return Fail(why, "its comment never ends");
    *model = DiskModel();
    const char* text = reinterpret_cast<const char*>(bytes);
    const char* commentEnd = static_cast<const char*>(end);
    // Looks for the end of the version line within the text only. If there is none, the comment
    // and the name are both empty.
    const char* lineEnd = static_cast<const char*>(std::memchr(text, '\n', commentEnd - text));
    const std::string whole = lineEnd != nullptr ? std::string(lineEnd + 1, commentEnd) : "";
    model->name = NameOfComment(whole);
    if (comment != nullptr) *comment = whole;
    Cursor in{bytes, size, static_cast<const unsigned char*>(end) - bytes + 1};
    while (in.at < in.size) {
        if (!ReadTrack(&in, model, why)) return false;
    }
    const int cylinders = CylindersOf(*model);
    const int sides = SidesHeld(*model);
    model->mediaType = MediaOfShape(model->mediaType == kMedia2HD, cylinders, sides);
    // ReadTrack placed the tracks as on two sides, so a one-sided disk's are moved to where its
    // media type has them. Where both places are the same, the swap changes nothing.
    for (int c = 0; sides == 1 && c < cylinders; ++c) {
        std::swap(model->tracks[TrackOf(model->mediaType, c, 0)],
                  model->tracks[TrackOf(kMedia2D, c, 0)]);
    }
    return true;
}

void FindImdLosses(const DiskModel& model, LossList* losses) {
    FormatCapacity capacity = kImdCapacity;
    // Whether a name can be held depends on its characters, so this is set on a copy of the
    // capacity for each model.
    capacity.holdsName = HoldsAsName(model.name);
    AddImageLosses(model, capacity, losses);
    // The media type is worked out as ReadImdImage does it, so a loss is reported when reading the
    // file back would give another one.
    AddMediaLoss(model,
                 MediaOfShape(model.mediaType == kMedia2HD, CylindersOf(model), SidesHeld(model)),
                 losses);
    for (int t = 0; t < kMaxTracks; ++t)
        FindTrackLosses(t, model.tracks[t], losses);
}

void WriteImdImage(const DiskModel& model, const char* date, int fill,
                   std::vector<unsigned char>* out) {
    // An unfit name is left out whole rather than altered, by the same test that FindImdLosses
    // reports on.
    const std::string name = HoldsAsName(model.name) ? model.name : std::string();
    // The date goes in as given, so it must hold no line feed, which would end the version line
    // early, and no 0x1A, which would end the comment.
    const std::string head = std::string(kVersion) + date + "\r\n" + name;
    out->insert(out->end(), head.begin(), head.end());
    out->push_back(kCommentEnd);
    for (int t = 0; t < kMaxTracks; ++t) {
        // Empty tracks get no record, which also keeps AppendTrack's need for a first sector.
        if (!model.tracks[t].sectors.empty()) AppendTrack(model, t, fill, out);
    }
}
