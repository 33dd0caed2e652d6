#include "formats/hfe_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "disk/little_endian.h"
#include "formats/format_rules.h"
#include "formats/track_cells.h"

namespace {

const char kSignature[] = "HXCPICFE";
const char kSignatureV3[] = "HXCHFEV3";
constexpr int kSignatureSize = 8;
constexpr int kBlockSize = 512;
constexpr int kSideBytes = 256;  // of each side in a block
constexpr int kRevisionOffset = 0x08;
constexpr int kCylindersOffset = 0x09;
constexpr int kSidesOffset = 0x0A;
constexpr int kEncodingOffset = 0x0B;
constexpr int kBitRateOffset = 0x0C;
constexpr int kRpmOffset = 0x0E;
constexpr int kInterfaceOffset = 0x10;
constexpr int kUnusedOffset = 0x11;
constexpr int kTrackListOffset = 0x12;
constexpr int kWriteAllowedOffset = 0x14;
constexpr int kSingleStepOffset = 0x15;
constexpr int kTrack0Side0AltOffset = 0x16;
constexpr int kTrackListBlock = 1;
constexpr int kFirstTrackBlock = 2;
constexpr int kTrackEntryBytes = 4;
constexpr int kEncodingMfm = 0x00;
constexpr int kEncodingFm = 0x02;
constexpr int kInterfaceIbmPcDd = 0x00;
constexpr int kInterfaceIbmPcHd = 0x01;
constexpr int kNo = 0x00;
constexpr int kYes = 0xFF;
constexpr int kMaxCylinders = kMaxTracks / 2;
constexpr int kMostDataRate = 1000;
// A turn's samples, kept to whole blocks so that no block is half used.
constexpr int kSamplesPerBlock = kSideBytes * 8;
constexpr int kWriteProtected = 0x10;  // the D88 header's value
// The most bytes one cylinder's track can take: both sides of a turn at the
// highest data rate this reader takes, at 300 rpm.
constexpr int kMostTrackBytes = 2 * (2 * kMostDataRate * 1000 * 60 / 300) / 8;

struct Speed {
    int bitRate;  // kbit/s of data: half the samples a second
    int rpm;
};

int SamplesPerTurn(const Speed& speed) {
    const int samples = 2 * speed.bitRate * 1000 * 60 / speed.rpm;
    return samples / kSamplesPerBlock * kSamplesPerBlock;
}

bool IsFmTrack(const ModelTrack& track) {
    return !track.sectors.empty() && track.sectors[0].info.density == kDensitySingle;
}

// 2HD turns at 360 rpm where every track fits, as the 1.2 MB drives do.
Speed SpeedOf(const DiskModel& model) {
    if (model.mediaType != kMedia2HD) return Speed{250, 300};
    const Speed fast{500, 360};
    const auto fits = [&fast](const ModelTrack& track) {
        return TrackFits(track, IsFmTrack(track), SamplesPerTurn(fast));
    };
    return std::all_of(model.tracks.begin(), model.tracks.end(), fits) ? fast : Speed{500, 300};
}

int SidesOf(const DiskModel& model) {
    return HeadsOf(model.mediaType);
}

// The track of cylinder c, side, or an empty one where the media has none.
const ModelTrack& TrackAt(const DiskModel& model, int c, int side) {
    static const ModelTrack kNone;
    const int t = TrackOf(model.mediaType, c, side);
    if (t < 0) return kNone;
    return model.tracks[t];
}

// The status a track's cells give back: a bad ID or data CRC as it is, no
// data mark for a sector without data, and otherwise good or deleted as
// its data mark says.
int StatusBack(const SectorInfo& info) {
    switch (info.status) {
        case kStatusIdCrcError:
        case kStatusDataCrcError:
            return info.status;
        case kStatusNoDataMark:
            return kStatusNoDataMark;
        default:
            return info.verdict.deletedData ? kStatusDeletedData : 0;
    }
}

// The sectors of track, from the first, that fit in one turn: an overfull
// track keeps those, and the rest are named.
ModelTrack FittingPart(const ModelTrack& track, int samples) {
    ModelTrack part = track;
    while (!part.sectors.empty() && !TrackFits(part, IsFmTrack(track), samples))
        part.sectors.pop_back();
    return part;
}

int OwnSize(const ModelTrack& /*track*/, const ModelSector& sector) {
    return SizeOfCode(sector.info.id.n);
}

bool WritesData(const SectorInfo& info) {
    return info.status != kStatusNoDataMark;
}

// Cells hold each sector's own ID, size and marks, in any order; a track is
// one encoding.
constexpr FormatCapacity kHfeCapacity = {
    false,  // name
    true,   // protection
    true,   // repeats
    true,   // order
    true,   // FM
    false,  // mixed density
    true,   // mixed sizes
    StatusBack, WritesData, OwnSize,
};

void FindTrackLosses(int t, const ModelTrack& track, const Speed& speed, LossList* losses) {
    FindSectorLosses(kHfeCapacity, t, track, losses);
    const std::size_t fitting = FittingPart(track, SamplesPerTurn(speed)).sectors.size();
    for (std::size_t i = fitting; i < track.sectors.size(); ++i)
        AddLoss(losses, LossKind::kLeftOut, t, track.sectors[i]);
}

void PutLE16(unsigned char* at, int value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void WriteHeader(const DiskModel& model, const Speed& speed, unsigned char* header) {
    std::memset(header, kYes, kBlockSize);
    std::memcpy(header, kSignature, kSignatureSize);
    header[kRevisionOffset] = 0;
    header[kCylindersOffset] = static_cast<unsigned char>(CylindersOf(model));
    header[kSidesOffset] = static_cast<unsigned char>(SidesOf(model));
    const bool fm = IsFmTrack(TrackAt(model, 1, 0));
    header[kEncodingOffset] = fm ? kEncodingFm : kEncodingMfm;
    PutLE16(header + kBitRateOffset, speed.bitRate);
    PutLE16(header + kRpmOffset, speed.rpm);
    header[kInterfaceOffset] = speed.bitRate > 250 ? kInterfaceIbmPcHd : kInterfaceIbmPcDd;
    header[kUnusedOffset] = 1;
    PutLE16(header + kTrackListOffset, kTrackListBlock);
    header[kWriteAllowedOffset] = model.writeProtect != 0 ? kNo : kYes;
    header[kSingleStepOffset] = kYes;
    for (int side = 0; side < 2; ++side) {
        const ModelTrack& zero = TrackAt(model, 0, side);
        const bool fmTrack = IsFmTrack(zero);
        if (fmTrack == fm || zero.sectors.empty()) continue;
        header[kTrack0Side0AltOffset + 2 * side] = kNo;
        header[kTrack0Side0AltOffset + 2 * side + 1] = fmTrack ? kEncodingFm : kEncodingMfm;
    }
}

// Lays the cells of one side into a cylinder's blocks, bit 0 first.
// Where byte of side lies in a cylinder's blocks.
std::size_t PlaceOf(std::size_t byte, int side) {
    return byte / kSideBytes * kBlockSize + static_cast<std::size_t>(side) * kSideBytes +
           byte % kSideBytes;
}

void PackSide(const Cells& cells, int side, unsigned char* blocks) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::size_t at = PlaceOf(i / 8, side);
        blocks[at] = static_cast<unsigned char>(blocks[at] | cells[i] << (i % 8));
    }
}

void UnpackSide(const unsigned char* blocks, int sideBytes, int side, Cells* cells) {
    cells->resize(static_cast<std::size_t>(sideBytes) * 8);
    for (std::size_t i = 0; i < cells->size(); ++i)
        (*cells)[i] = static_cast<unsigned char>((blocks[PlaceOf(i / 8, side)] >> (i % 8)) & 1);
}

// Bytes from begin to end of the file.
struct Span {
    std::int64_t begin;
    std::int64_t end;
    bool Overlaps(const Span& other) const { return begin < other.end && other.begin < end; }
};

bool Fail(std::string* why, const char* text) {
    *why = text;
    return false;
}

struct TrackEntry {
    std::int64_t offset;  // in the file
    int length;           // of both sides' bytes
};

TrackEntry EntryOf(const unsigned char* bytes, std::int64_t list, int c) {
    const unsigned char* entry = bytes + list + static_cast<std::ptrdiff_t>(c) * kTrackEntryBytes;
    return TrackEntry{static_cast<std::int64_t>(ReadLE16(entry)) * kBlockSize, ReadLE16(entry + 2)};
}

// Every track of the list, checked before any is read: a length a turn can
// have, inside the file, and over neither the header, the list nor another
// track.
bool CheckTrackList(const unsigned char* bytes, std::int64_t size, std::int64_t list, int cylinders,
                    int sides, std::string* why) {
    std::vector<Span> taken = {Span{0, kBlockSize},
                               Span{list, list + std::int64_t{cylinders} * kTrackEntryBytes}};
    for (int c = 0; c < cylinders; ++c) {
        const TrackEntry entry = EntryOf(bytes, list, c);
        if (entry.length == 0 || entry.length > kMostTrackBytes)
            return Fail(why, "a track's length is 0, or more than a turn holds");
        const Span track{
            entry.offset,
            entry.offset + std::int64_t{(entry.length + kBlockSize - 1) / kBlockSize} * kBlockSize};
        if (std::any_of(taken.begin(), taken.end(),
                        [&track](const Span& other) { return track.Overlaps(other); }))
            return Fail(why, "a track lies over the header, the track list or another track");
        taken.push_back(track);
    }
    for (int c = 0; c < cylinders; ++c) {
        const TrackEntry entry = EntryOf(bytes, list, c);
        const int last = entry.length / 2 - 1;  // the last byte of the last side read
        const std::int64_t reach = last < 0 ? 0
                                            : last / kSideBytes * kBlockSize +
                                                  (sides - 1) * kSideBytes + last % kSideBytes + 1;
        if (entry.offset + reach > size) return Fail(why, "a track lies past the file's end");
    }
    return true;
}

// The data rates above this are high density's.
constexpr int kMostDoubleDensityRate = 300;

}  // namespace

bool LooksLikeHfe(const unsigned char* bytes, std::int64_t size) {
    return size >= kSignatureSize && (std::memcmp(bytes, kSignature, kSignatureSize) == 0 ||
                                      std::memcmp(bytes, kSignatureV3, kSignatureSize) == 0);
}

void FindHfeLosses(const DiskModel& model, LossList* losses) {
    AddImageLosses(model, kHfeCapacity, losses);
    const Speed speed = SpeedOf(model);
    const bool highRate = speed.bitRate > kMostDoubleDensityRate;
    AddMediaLoss(model, MediaOfShape(highRate, CylindersOf(model), SidesOf(model)), losses);
    for (int t = 0; t < kMaxTracks; ++t) {
        const ModelTrack& track = model.tracks[t];
        if (track.sectors.empty()) continue;
        if (CylinderOf(model.mediaType, t) >= kMaxCylinders) {
            losses->push_back(FormatLoss{LossKind::kOutsideGeometry, t, SectorId{}, 0});
            continue;
        }
        FindTrackLosses(t, track, speed, losses);
    }
}

void WriteHfeImage(const DiskModel& model, int fill, std::vector<unsigned char>* out) {
    const Speed speed = SpeedOf(model);
    const int samples = SamplesPerTurn(speed);
    const int cylinders = CylindersOf(model);
    const int sideBytes = samples / 8;
    const int trackBytes = 2 * sideBytes;  // whole blocks: samples are
    const std::size_t start = out->size();
    out->resize(start + static_cast<std::size_t>(kFirstTrackBlock * kBlockSize), kYes);
    WriteHeader(model, speed, out->data() + start);
    Cells cells;
    for (int c = 0; c < cylinders; ++c) {
        const std::size_t at = out->size();
        unsigned char* entry = out->data() + start +
                               static_cast<std::size_t>(kTrackListBlock * kBlockSize) +
                               static_cast<std::size_t>(c) * kTrackEntryBytes;
        PutLE16(entry, static_cast<int>((at - start) / kBlockSize));
        PutLE16(entry + 2, trackBytes);
        out->resize(at + static_cast<std::size_t>(trackBytes), 0);
        for (int side = 0; side < SidesOf(model); ++side) {
            const ModelTrack& track = TrackAt(model, c, side);
            EncodeTrack(FittingPart(track, samples), IsFmTrack(track), samples, fill, &cells);
            PackSide(cells, side, out->data() + at);
        }
    }
}

bool ReadHfeImage(const unsigned char* bytes, std::int64_t size, DiskModel* model,
                  std::string* why) {
    if (size < static_cast<std::int64_t>(kFirstTrackBlock) * kBlockSize ||
        !LooksLikeHfe(bytes, size))
        return Fail(why, "no HFE header");
    if (std::memcmp(bytes, kSignatureV3, kSignatureSize) == 0)
        return Fail(why, "HFE version 3, which this reader does not read");
    const int cylinders = bytes[kCylindersOffset];
    const int sides = bytes[kSidesOffset];
    const int bitRate = ReadLE16(bytes + kBitRateOffset);
    const std::int64_t list =
        static_cast<std::int64_t>(ReadLE16(bytes + kTrackListOffset)) * kBlockSize;
    if (bytes[kRevisionOffset] != 0) return Fail(why, "an HFE revision other than 0");
    if (cylinders < 1 || cylinders > kMaxCylinders || sides < 1 || sides > 2)
        return Fail(why, "more than 82 cylinders or 2 sides, or none");
    if (bitRate < 1 || bitRate > kMostDataRate) return Fail(why, "a bit rate out of range");
    if (list + static_cast<std::int64_t>(cylinders) * kTrackEntryBytes > size)
        return Fail(why, "its track list is cut short");
    *model = DiskModel();
    model->mediaType = MediaOfShape(bitRate > kMostDoubleDensityRate, cylinders, sides);
    model->writeProtect = bytes[kWriteAllowedOffset] == kNo ? kWriteProtected : 0;
    Cells cells;
    if (!CheckTrackList(bytes, size, list, cylinders, sides, why)) return false;
    for (int c = 0; c < cylinders; ++c) {
        const TrackEntry entry = EntryOf(bytes, list, c);
        for (int side = 0; side < sides; ++side) {
            UnpackSide(bytes + entry.offset, entry.length / 2, side, &cells);
            ModelTrack& track = model->tracks[TrackOf(model->mediaType, c, side)];
            DecodeTrack(cells, false, &track);
            if (track.sectors.empty()) DecodeTrack(cells, true, &track);
        }
    }
    return true;
}
