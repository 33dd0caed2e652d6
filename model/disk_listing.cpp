/*
 * Turns an open D88 file into facts and notes, hands them piece by piece to a writer, and judges
 * from the same facts whether a file is plausibly D88 at all. ListDisk drives the listing:
 * DescribeImage selects an image and fills its record, ListTracks walks the tracks of the image so
 * selected, and DescribeFileEnd looks at what follows the last one. The plausibility tests also
 * run DescribeImage and go by its notes, so changing when a note is made can change which files
 * are accepted. The selection inside D88Image is shared state, so DescribeImage must come before
 * any track is read.
 */
#include "model/disk_listing.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A note beyond kMaxNotes is dropped without a sign. DescribeImage makes at most three (repeats,
// one of the two size notes, media), so they fit; LooksLikeDiskImage judges by them, and a lost
// one could change its answer.
void AddNote(int* count, Note* notes, const Note& note) {
    if (*count < kMaxNotes) notes[(*count)++] = note;
}

// For each image, the earlier image that starts at its offset, or -1: a
// disk_size of 0, or one that steps back, makes the index repeat images.
void FindRepeatedImages(const D88Image& disk, int* sameAs) {
    for (int i = 0; i < disk.GetImageCount(); ++i) {
        sameAs[i] = -1;
        // Stopping at the first match makes all repeats name the same image: offsets 0, 500, 500,
        // 500 give -1, -1, 1, 1.
        for (int j = 0; j < i && sameAs[i] < 0; ++j) {
            if (disk.GetImageOffset(j) == disk.GetImageOffset(i)) sameAs[i] = j;
        }
    }
}

// Leaves the image selected when it can be read, which ListTracks relies on. A negative fileLength
// means the length is unknown, and the check against the file's end is then left out.
void DescribeImage(D88Image& disk, int index, const int* sameAs, std::int64_t fileLength,
                   ImageListing* image) {
    // Callers reuse one record for image after image, so the notes, noteCount and readError of the
    // one before have to go first.
    std::memset(image, 0, sizeof *image);
    image->index = index;
    image->offset = disk.GetImageOffset(index);
    image->sameAs = sameAs[index];
    image->readable = disk.SelectImage(index);
    if (!image->readable) {
        AddNote(&image->noteCount, image->notes, Note{NoteKind::kUnreadable, 0, 0, 0});
        return;
    }
    std::memcpy(image->name, disk.GetDiskName(), sizeof image->name);
    image->mediaType = disk.GetMediaType();
    image->mediaLabel = MediaLabel(image->mediaType);
    image->writeProtect = disk.GetWriteProtect();
    image->diskSize = disk.GetDiskSize();
    image->tableEntries = disk.GetTableEntries();

    std::uint64_t repeats = 0;
    // Since sameAs names the earliest image at an offset, only that one collects bits here; a
    // repeat gets none. One bit an image needs kMaxImages to be no more than 64.
    for (int later = index + 1; later < disk.GetImageCount(); ++later) {
        if (sameAs[later] == index) repeats |= std::uint64_t{1} << later;
    }
    if (repeats != 0)
        AddNote(&image->noteCount, image->notes, Note{NoteKind::kRepeatedBy, 0, 0, repeats});
    if (image->diskSize < kImageHeaderSize) {
        AddNote(&image->noteCount, image->notes,
                Note{NoteKind::kDiskSizeBelowHeader, image->diskSize, 0, 0});
    } else if (fileLength >= 0 && image->offset + image->diskSize > fileLength) {
        // An image at offset 1000 with a disk_size of 5000 in a file of 4000 bytes gives value
        // 5000 and other 3000.
        AddNote(&image->noteCount, image->notes,
                Note{NoteKind::kDiskSizePastEnd, image->diskSize, fileLength - image->offset, 0});
    }
    if (image->mediaLabel == nullptr) {
        AddNote(&image->noteCount, image->notes,
                Note{NoteKind::kUnknownMedia, image->mediaType, 0, 0});
    }
}

void ListSectors(D88Image& disk, int track, TrackListing* listing) {
    // One sector more than the listing shows is asked for, and the array has the spare slot.
    // Getting it proves that the track goes on; count is then cut back to kMaxListedSectors.
    int count =
        disk.ReadTrackSectors(track, listing->sectors, kMaxListedSectors + 1, &listing->walksInto);
    listing->more = count > kMaxListedSectors;
    listing->count = listing->more ? kMaxListedSectors : count;
}

// The earlier track that starts at the offset of track: the track's walk
// would be theirs again. Tables are written in ascending order, so only an
// offset below the highest so far needs the earlier ones compared.
int EarlierTrackAt(const std::int64_t* offsets, int track, std::int64_t highest) {
    // With offsets 100, 300, 200, 200, track 2 is compared and matches none, and track 3 finds
    // track 2. An offset equal to highest must reach the loop too, as it repeats the track that
    // set highest.
    if (offsets[track] > highest) return -1;
    for (int t = 0; t < track; ++t) {
        if (offsets[t] == offsets[track]) return t;
    }
    return -1;
}

// Needs image to be the one selected in disk. Tracks reach the writer in ascending number, and
// those with no sectors are left out.
void ListTracks(D88Image& disk, const ImageListing& image, ListingWriter& writer) {
    std::int64_t offsets[kMaxTracks];
    bool listed[kMaxTracks] = {};
    for (int t = 0; t < kMaxTracks; ++t)
        offsets[t] = ListedTrackOffset(disk, t);
    std::int64_t highest = 0;
    // Large: on the heap, one a listing, and left uncleared: every field is
    // set before the writer sees it.
    const std::unique_ptr<TrackListing> listing(new TrackListing);
    TrackListing& track = *listing;
    for (int t = 0; t < kMaxTracks; ++t) {
        if (offsets[t] == 0) continue;
        track.track = t;
        track.offset = offsets[t];
        // Asked before highest takes in this offset; afterwards no offset could be above it, and
        // the shortcut for ascending tables would never apply.
        track.sameAs = EarlierTrackAt(offsets, t, highest);
        if (offsets[t] > highest) highest = offsets[t];
        if (track.sameAs >= 0) {
            // A repeat of a track with nothing to list has nothing either.
            if (!listed[track.sameAs]) continue;
            // A repeat is not walked, so sectors still holds what an earlier track left there; a
            // count of 0 keeps the writer from taking it for this track's.
            track.count = 0;
            track.more = false;
            track.walksInto = -1;
        } else {
            ListSectors(disk, t, &track);
            if (track.count == 0) continue;
            // EarlierTrackAt returns the first track at an offset, which is the one that was
            // walked, so a later repeat finds here whether that walk gave sectors.
            listed[t] = true;
        }
        // The same buffer serves the next track, so a writer must copy what it wants to keep past
        // this call.
        writer.Track(image, track);
    }
}

// Where the bytes after the last image begin, or -1 when none do: a last
// image that repeats an earlier one (the chain runs in a loop and never
// reaches the file's end), or one that reaches the file's end.
std::int64_t AfterLastImage(const ImageListing& last, std::int64_t fileLength) {
    if (!last.readable || last.sameAs >= 0 || fileLength < 0) return -1;
    // Offset 1000 and disk_size 500 give 1500 in a file of 1600 bytes, and -1 in one of 1500,
    // where nothing follows. A disk_size of 0 does not move on and gives -1 too.
    std::int64_t next = last.offset + last.diskSize;
    return next <= last.offset || next >= fileLength ? -1 : next;
}

// Makes one note at most: fill is looked for first, then further images, and whatever else remains
// counts as trailing bytes.
void DescribeFileEnd(const D88Image& disk, const ImageListing& last, FileListing* file) {
    if (disk.GetFillLength() > 0) {
        AddNote(&file->noteCount, file->notes, Note{NoteKind::kFill, disk.GetFillLength(), 0, 0});
        return;
    }
    const std::int64_t next = AfterLastImage(last, file->length);
    if (next < 0) return;
    if (HoldsMoreImages(disk, next)) {
        AddNote(&file->noteCount, file->notes, Note{NoteKind::kMoreImages, kMaxImages, 0, 0});
    } else {
        AddNote(&file->noteCount, file->notes,
                Note{NoteKind::kTrailingBytes, file->length - next, 0, 0});
    }
}

// "images 1-3, 5" for the bits of images.
void FormatImageSet(std::uint64_t images, char* text, std::size_t size) {
    std::size_t used = 0;
    // Clearing the lowest set bit leaves something only when two or more are set: 0x2E (images 1,
    // 2, 3 and 5) leaves 0x2C, so the word is plural.
    bool plural = (images & (images - 1)) != 0;
    used += static_cast<std::size_t>(std::snprintf(text, size, plural ? "images" : "image"));
    const char* separator = " ";
    // snprintf returns the length it wanted, so used can pass size when text is cut; the test on
    // used stops the loop before size - used would wrap round.
    for (int i = 0; i < kMaxImages && used < size; ++i) {
        if (((images >> i) & 1) == 0) continue;
        int end = i;
        // Extends the run while the next bit is set. For 0x2E, i = 1 gives end = 3 and " 1-3"; i
        // then moves on from 3, and image 5 adds ", 5".
        while (end + 1 < kMaxImages && ((images >> (end + 1)) & 1) != 0)
            ++end;
        int written = end == i
                          ? std::snprintf(text + used, size - used, "%s%d", separator, i)
                          : std::snprintf(text + used, size - used, "%s%d-%d", separator, i, end);
        used += static_cast<std::size_t>(written);
        separator = ", ";
        i = end;
    }
}

}  // namespace

// Text needs kPrintableNameSize bytes, as a name byte can take four characters. Escaping the
// backslash itself keeps a literal one apart from the start of an escape.
void PrintableName(const char* name, char* text) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < kDiskNameLength && name[i] != '\0'; ++i) {
        // Where char is signed, a byte such as 0x8A would be negative and index before kDigits;
        // unsigned, it gives digits 8 and A.
        auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            *text++ = static_cast<char>(byte);
        } else {
            *text++ = '\\';
            *text++ = 'x';
            *text++ = kDigits[byte >> 4];
            *text++ = kDigits[byte & 0xF];
        }
    }
    *text = '\0';
}

// Null is also what makes DescribeImage note an unknown medium, so a label added here makes files
// with that media byte plausible as well.
const char* MediaLabel(int mediaType) {
    switch (mediaType) {
        case 0x00:
            return "2D";
        case 0x10:
            return "2DD";
        case 0x20:
            return "2HD";
        case 0x30:
            return "1D";
        case 0x40:
            return "1DD";
        default:
            return nullptr;
    }
}

void FlagWord(SectorFlag flag, const SectorInfo& sector, char* text) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Both digits are masked, so even a value outside 0 to 255 stays within the table.
    auto hex = [&text](const char* word, int byte) {
        std::snprintf(text, kFlagWordSize, "%s%c%c", word, kDigits[(byte >> 4) & 0xF],
                      kDigits[byte & 0xF]);
    };
    switch (flag) {
        case kFlagStatus:
            hex("st=", sector.status);
            return;
        case kFlagDeleted:
            std::snprintf(text, kFlagWordSize, "del");
            return;
        case kFlagSingleDensity:
            std::snprintf(text, kFlagWordSize, "fm");
            return;
        case kFlagOtherDensity:
            hex("dens=", sector.density);
            return;
        case kFlagRepeated:
            std::snprintf(text, kFlagWordSize, "rep");
            return;
        case kFlagCount:
            std::snprintf(text, kFlagWordSize, "count=%d", sector.sectorCount);
            return;
        case kFlagShort:
            std::snprintf(text, kFlagWordSize, "short");
            return;
        case kFlagBeyond:
            std::snprintf(text, kFlagWordSize, "beyond");
            return;
    }
    // Reached only by a value that is none of the flags above; text is still a valid, empty
    // string.
    text[0] = '\0';
}

const char* StateName(SectorState state) {
    switch (state) {
        case SectorState::kBad:
            return "bad";
        case SectorState::kDeleted:
            return "deleted";
        case SectorState::kShort:
            return "short";
        case SectorState::kRepeat:
            return "repeat";
        case SectorState::kBeyond:
            return "beyond";
        case SectorState::kOk:
            break;
    }
    return "ok";
}

void FormatNote(const Note& note, char* text, std::size_t size) {
    switch (note.kind) {
        case NoteKind::kUnreadable:
            std::snprintf(text, size, "cannot be read");
            break;
        case NoteKind::kDiskSizeBelowHeader:
            std::snprintf(text, size, "disk size %" PRId64 " is smaller than a header (%d bytes)",
                          note.value, kImageHeaderSize);
            break;
        case NoteKind::kDiskSizePastEnd:
            std::snprintf(text, size,
                          "disk size %" PRId64 " runs past the end of the file, which ends %" PRId64
                          " bytes into the image",
                          note.value, note.other);
            break;
        case NoteKind::kUnknownMedia:
            std::snprintf(text, size, "unknown media type 0x%02X", static_cast<int>(note.value));
            break;
        case NoteKind::kRepeatedBy: {
            char images[256];
            FormatImageSet(note.images, images, sizeof images);
            // The verbs must agree with the noun FormatImageSet chose, so the test is the same:
            // "image 1 starts" and "is", but "images 1-2 start" and "are".
            bool plural = (note.images & (note.images - 1)) != 0;
            std::snprintf(text, size, "%s %s at this image's offset and %s not listed again",
                          images, plural ? "start" : "starts", plural ? "are" : "is");
            break;
        }
        case NoteKind::kTooShort:
            std::snprintf(text, size, "%" PRId64 " bytes, too few for an image header", note.value);
            break;
        case NoteKind::kTrailingBytes:
            std::snprintf(text, size, "%" PRId64 " bytes after the last image", note.value);
            break;
        case NoteKind::kFill:
            std::snprintf(text, size, "%" PRId64 " bytes of 0x1A fill after the last image",
                          note.value);
            break;
        case NoteKind::kMoreImages:
            std::snprintf(text, size,
                          "the file holds more images; only the first %" PRId64 " are listed",
                          note.value);
            break;
    }
}

// Answers for the selected image. An entry equal to the disk size is already outside: with a size
// of 1000, 999 stays and 1000 becomes 0.
std::int64_t ListedTrackOffset(const D88Image& disk, int track) {
    const std::int64_t offset = disk.GetTrackOffset(track);
    return offset < disk.GetDiskSize() ? offset : 0;
}

// The file's notes are complete only at EndFile, and an image's readError only at EndImage; in
// BeginFile and Image they are still empty.
void ListDisk(D88Image& disk, const char* path, ListingWriter& writer) {
    FileListing file{};
    file.path = path;
    file.length = disk.GetFileLength();
    file.imageCount = disk.GetImageCount();
    writer.BeginFile(file);
    int sameAs[kMaxImages];
    FindRepeatedImages(disk, sameAs);
    // Declared outside the loop because DescribeFileEnd needs the record that the loop leaves
    // behind.
    ImageListing image{};
    for (int index = 0; index < file.imageCount; ++index) {
        DescribeImage(disk, index, sameAs, file.length, &image);
        writer.Image(image);
        if (image.sameAs < 0 && image.readable) ListTracks(disk, image, writer);
        // Once a read has failed nothing more can be read: the listing ends.
        image.readError = disk.GetReadError();
        writer.EndImage(image);
        if (image.readError != 0) break;
    }
    if (file.imageCount == 0 && file.length >= 0) {
        AddNote(&file.noteCount, file.notes, Note{NoteKind::kTooShort, file.length, 0, 0});
    } else if (file.imageCount > 0) {
        DescribeFileEnd(disk, image, &file);
    }
    writer.EndFile(file);
}

// Goes by the notes, so image must come from DescribeImage. A size past the file's end or a
// repeated offset does not count against it.
bool LooksLikeDiskImage(const ImageListing& image) {
    if (!image.readable) return false;
    for (int i = 0; i < image.noteCount; ++i) {
        const NoteKind kind = image.notes[i].kind;
        if (kind == NoteKind::kDiskSizeBelowHeader || kind == NoteKind::kUnknownMedia ||
            kind == NoteKind::kUnreadable)
            return false;
    }
    return true;
}

bool HoldsMoreImages(D88Image& disk) {
    const int last = disk.GetImageCount() - 1;
    // An index that is not full already holds all that was found. This also turns away an empty
    // index, for which last is -1.
    if (last + 1 < kMaxImages || disk.GetFillLength() > 0) return false;
    int sameAs[kMaxImages];
    FindRepeatedImages(disk, sameAs);
    ImageListing image{};
    DescribeImage(disk, last, sameAs, disk.GetFileLength(), &image);
    const std::int64_t next = AfterLastImage(image, disk.GetFileLength());
    return next >= 0 && HoldsMoreImages(disk, next);
}

const DiskFormat* OtherFormatOf(D88Image& disk) {
    unsigned char start[kSignatureBytes] = {};
    // Reads from the start of the file, whichever image is selected.
    const int got = disk.ReadFileBytes(0, start, kSignatureBytes);
    return SignedFormatOf(start, got);
}

// Stops at the first image accepted, so one good image is enough, wherever it stands in the index.
bool HoldsPlausibleImage(D88Image& disk) {
    if (OtherFormatOf(disk) != nullptr) return false;
    int sameAs[kMaxImages];
    FindRepeatedImages(disk, sameAs);
    ImageListing image{};
    for (int index = 0; index < disk.GetImageCount(); ++index) {
        DescribeImage(disk, index, sameAs, disk.GetFileLength(), &image);
        if (LooksLikeDiskImage(image)) return true;
    }
    return false;
}

namespace {

bool HasWritersHeader(D88Image& disk) {
    unsigned char header[kTrackTableOffset] = {};
    return StartsWithWritersHeader(header, disk.ReadFileBytes(0, header, kTrackTableOffset));
}

}  // namespace

// The index must be full before its last offset is asked for. A next of -1 or an unknown file
// length gives false.
bool HoldsMoreImages(const D88Image& disk, std::int64_t next) {
    return disk.GetImageCount() == kMaxImages && next > disk.GetImageOffset(kMaxImages - 1) &&
           disk.GetFileLength() - next >= kImageHeaderSize;
}

bool StartsWithPlausibleImage(D88Image& disk) {
    if (OtherFormatOf(disk) != nullptr) return false;
    int sameAs[kMaxImages];
    FindRepeatedImages(disk, sameAs);
    ImageListing image{};
    // With no images FindRepeatedImages has set nothing in sameAs, and DescribeImage would read an
    // unset entry.
    if (disk.GetImageCount() == 0) return false;
    DescribeImage(disk, 0, sameAs, disk.GetFileLength(), &image);
    if (!LooksLikeDiskImage(image) || !disk.SelectImage(0)) return false;
    // A file cut short is still a D88 file when its header is one a writer
    // makes: raw images of a usual size start with a boot sector or data,
    // whose bytes there say otherwise.
    if (disk.GetDiskSize() > disk.GetFileLength() && !HasWritersHeader(disk)) return false;
    for (int t = 0; t < kMaxTracks; ++t) {
        // One used entry is enough, even one past the image's end, since this asks GetTrackOffset
        // and not ListedTrackOffset.
        if (disk.GetTrackOffset(t) != 0) return true;
    }
    // A blank disk is its header alone, as a writer makes it.
    return disk.GetDiskSize() == kImageHeaderSize && HasWritersHeader(disk);
}
