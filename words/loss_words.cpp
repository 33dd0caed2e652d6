/*
 * Words what a conversion to another format would lose, and why a join, a split or an image is
 * refused; each function returns one line without its line end. LossLine serves losses and
 * NoteLine the milder notes, both reading a FormatLoss beside the DiskModel it was found in.
 * LossLine tries WholeLoss first and turns to SectorLoss when that returns an empty string, so the
 * two switches must not both word the same kind. What a loss's value and other mean depends on its
 * kind.
 */
#include "words/loss_words.h"

#include <cstddef>
#include <cstdio>

#include "model/disk_listing.h"
#include "platform/platform.h"
#include "words/messages.h"

namespace {

std::string Id(const SectorId& id) {
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", id.c, id.h, id.r, id.n);
    return text;
}

// At least two digits, so 0 gives "0x00". The buffer has room for five digits after "0x"; snprintf
// cuts off what goes beyond.
std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// What the target cannot hold of the image, or of a track.
std::string WholeLoss(const FormatLoss& loss, const DiskModel& model) {
    switch (loss.kind) {
        case LossKind::kName: {
            char name[kPrintableNameSize];
            // The name is made printable before it is quoted, in a buffer of the size set for
            // that.
            PrintableName(model.name.c_str(), name);
            return std::string("its name \"") + name + "\"";
        }
        case LossKind::kWriteProtect:
            return "its write protection (" + Hex(loss.value) + ")";
        case LossKind::kMedia: {
            // The media type the image has comes from the model, the one it would come back with
            // from the loss. A type without a label is shown as its hex byte, hence the null
            // checks below.
            const char* had = MediaLabel(model.mediaType);
            const char* back = MediaLabel(loss.value);
            return std::string("its media ") + (had != nullptr ? had : Hex(model.mediaType)) +
                   ", which comes back as " + (back != nullptr ? back : Hex(loss.value));
        }
        // Both sizes are the model's; the loss itself adds no number here.
        case LossKind::kCutShort:
            return "its file holds " + std::to_string(model.heldSize) + " of its " +
                   std::to_string(model.diskSize) + " bytes: what lay past the end is missing";
        case LossKind::kOutsideGeometry:
            return "the track lies beyond the target's cylinders or heads";
        case LossKind::kInterleave:
            return "the order of its sectors (an interleave)";
        case LossKind::kMixedDensity:
            return "sectors of more than one density";
        case LossKind::kMixedSizes:
            return "sectors of more than one size";
        case LossKind::kNoRoom:
            return "its sectors do not fit in one turn";
        case LossKind::kTooManySectors:
            // The value is the target's limit, not the number of sectors the track has.
            return "more than " + std::to_string(loss.value) + " sectors";
        // The empty string is a signal, not a text: it tells LossLine that the loss belongs to a
        // single sector. A new kind for an image or track needs a case above, or it is taken for a
        // sector's.
        default:
            return "";
    }
}

std::string SectorLoss(const FormatLoss& loss) {
    switch (loss.kind) {
        case LossKind::kStatus:
            return "status " + Hex(loss.value) + " (" + FdcStatusName(loss.value) + ")";
        case LossKind::kStatusBack:
            // In the "comes back as" cases value is what the sector has now and other what a
            // reader of the target would find.
            return "status " + Hex(loss.value) + ", which comes back as " + Hex(loss.other);
        case LossKind::kDeletedMark:
            return "deleted mark " + Hex(loss.value) + ", which comes back as " + Hex(loss.other);
        case LossKind::kDeleted:
            return "a deleted-data sector";
        case LossKind::kDensity:
            return loss.value == kDensitySingle ? "single density (FM)"
                                                : "density byte " + Hex(loss.value);
        case LossKind::kLeftOut:
            return "no room for it in one turn of the track";
        case LossKind::kRepeated:
            return "a second copy of its ID";
        case LossKind::kShort:
            // Here value is the bytes held and other the bytes there should be, as in "it holds
            // 100 of 512 bytes".
            return "it holds " + std::to_string(loss.value) + " of " + std::to_string(loss.other) +
                   " bytes";
        case LossKind::kLong:
            return "it holds " + std::to_string(loss.value) + " bytes, more than the " +
                   std::to_string(loss.other) + " the target holds";
        case LossKind::kSizeCode:
            // The sector's own code is taken from its ID, and value is the target's. The sector
            // number below works the same way: r 12 against a value of 9 gives "sector number 12,
            // where the target holds 1 to 9".
            return "size code " + std::to_string(loss.id.n) + ", where the target holds " +
                   std::to_string(loss.value);
        case LossKind::kNumber:
            return "sector number " + std::to_string(loss.id.r) + ", where the target holds 1 to " +
                   std::to_string(loss.value);
        case LossKind::kPlace:
            return "an ID of another cylinder or head";
        case LossKind::kSectorCount:
            return "a sector_count of " + std::to_string(loss.value);
        case LossKind::kReserved:
            return "reserved header bytes that are not 0";
        default:
            return "";
    }
}

}  // namespace

// Fits after "keeps no", so each case begins with a bare noun. Kinds without a case are worded as
// a media byte; a new kind of note needs its own case.
std::string NoteLine(const char* format, const FormatLoss& loss, const DiskModel& model) {
    const std::string line = std::string(format) + " keeps no ";
    switch (loss.kind) {
        case LossKind::kName: {
            char name[kPrintableNameSize];
            PrintableName(model.name.c_str(), name);
            return line + "disk name (\"" + name + "\")";
        }
        case LossKind::kWriteProtect:
            return line + "write protection (" + Hex(loss.value) + ")";
        // value is the number of sectors and other a size code, turned into bytes here: 9 and code
        // 3 give "9 sectors of 1024 bytes".
        case LossKind::kGeometry:
            return line + "geometry: its tracks come back as " + std::to_string(loss.value) +
                   " sectors of " + std::to_string(SizeOfCode(loss.other)) + " bytes";
        default: {
            const char* had = MediaLabel(model.mediaType);
            const char* back = MediaLabel(loss.value);
            return line + "media byte: " + (had != nullptr ? had : Hex(model.mediaType)) +
                   " comes back as " + (back != nullptr ? back : Hex(loss.value));
        }
    }
}

// The order of the tests matters: a missing sector first, then the whole image, then the track,
// and the sector last. A loss at track 9 that WholeLoss has no words for gives "raw cannot hold
// image 0 track 9 sector 4,1,2,3: ...".
std::string LossLine(const char* format, int image, const FormatLoss& loss,
                     const DiskModel& model) {
    std::string line = std::string(format) + " cannot hold image " + std::to_string(image);
    // Neither WholeLoss nor SectorLoss knows this kind; without this branch the line would end
    // after its colon.
    if (loss.kind == LossKind::kMissing) {
        return line + ": sector " + Id(loss.id) + " of track " + std::to_string(loss.track) +
               " is missing";
    }
    // A negative track marks a loss of the image as a whole, so no track is named.
    if (loss.track < 0) return line + ": " + WholeLoss(loss, model);
    const std::string whole = WholeLoss(loss, model);
    if (!whole.empty()) return line + " track " + std::to_string(loss.track) + ": " + whole;
    return line + " track " + std::to_string(loss.track) + " sector " + Id(loss.id) + ": " +
           SectorLoss(loss);
}

// Call it only when the two ends differ, as equal ends would be worded as an overrun of 0 bytes.
// With chainEnd 0x1234 and end 0x1298 it speaks of 100 bytes at 0x00001234; with the two swapped,
// of an image that runs 100 bytes past the file's end. The image number is used only in the second
// text.
std::string JoinBreakLine(int image, std::int64_t chainEnd, std::int64_t end) {
    char text[200];
    if (end > chainEnd) {
        // The casts match the arguments to %lld and %llX, because std::int64_t need not be long
        // long on each platform.
        std::snprintf(text, sizeof text,
                      "%lld byte%s at 0x%08llX after its last image %s no image: joined, the next "
                      "IN's image would follow %s, where OUT holds none",
                      static_cast<long long>(end - chainEnd), end - chainEnd == 1 ? "" : "s",
                      static_cast<unsigned long long>(chainEnd), end - chainEnd == 1 ? "is" : "are",
                      end - chainEnd == 1 ? "it" : "them");
    } else {
        std::snprintf(text, sizeof text,
                      "image %d runs %lld byte%s past the file's end: joined, the next IN's image "
                      "would begin inside it, where OUT holds none",
                      image, static_cast<long long>(chainEnd - end),
                      chainEnd - end == 1 ? "" : "s");
    }
    return text;
}

// name is the later of the two, the one that turned out to be the earlier file. Both are raw paths
// and are converted for the console here.
std::string SplitCollisionLine(const std::string& name, const std::string& earlier) {
    return ForConsole(name.c_str()) + " is " + ForConsole(earlier.c_str()) +
           " too: each image of a split needs a file of its own; nothing is written";
}

std::string MoreImagesLine() {
    return "holds more than the " + std::to_string(kMaxImages) +
           " images d88conv reads of a file: nothing is written; -i N takes one of the first " +
           std::to_string(kMaxImages);
}

std::string JoinTooLargeLine(std::size_t count) {
    return "a D88 OUT holds at most " + std::to_string(kMaxImages) + " images, and " +
           std::to_string(count) + " are given";
}

// Meant for sizes already found bad: a negative one "steps back", and any other is called smaller
// than the header without a check. The cast shows the 32 bits as stored, so -256 reads 0xFFFFFF00.
std::string UntoldEndLine(int image, std::int32_t diskSize) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "image %d's disk_size 0x%08X %s: where the image ends cannot be told", image,
                  static_cast<unsigned>(diskSize),
                  diskSize < 0 ? "steps back" : "is smaller than its header");
    return text;
}
