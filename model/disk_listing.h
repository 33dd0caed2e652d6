// What d88ls shows of a D88 file: its images, their facts and notes, and the
// sectors of every real track. ListDisk builds it once and hands it, piece by
// piece, to a ListingWriter, which words it as text or as JSON; the notes are
// worded in one place, FormatNote, for both.
#ifndef D88_TOOL_DISK_LISTING_H
#define D88_TOOL_DISK_LISTING_H

#include <cstddef>
#include <cstdint>

#include "disk/d88_image.h"
#include "formats/disk_formats.h"

enum class NoteKind {
    kUnreadable,           // the header could not be read again (the file shrank)
    kDiskSizeBelowHeader,  // value: disk_size
    kDiskSizePastEnd,      // value: disk_size, other: the bytes of the file from the image on
    kUnknownMedia,         // value: the media byte
    kRepeatedBy,           // images: the later images that start at this image's offset
    kTrailingBytes,        // value: the bytes after the last image, fewer than a header
    kMoreImages,           // value: the image limit; the file holds more
    kTooShort,             // value: the bytes of a file too short to hold an image
    kFill,                 // value: the bytes of 0x1A fill after the last image
};

struct Note {
    NoteKind kind;
    std::int64_t value;
    std::int64_t other;
    std::uint64_t images;  // bit i: image i
};

constexpr int kMaxNotes = 4;

struct ImageListing {
    int index;
    std::int64_t offset;
    int sameAs;     // -1, or the earlier image that starts at the same offset
    bool readable;  // false: the facts below are not known
    char name[kDiskNameFieldSize];
    int mediaType;
    const char* mediaLabel;  // "2D" and so on; null for a value without one
    int writeProtect;
    std::int64_t diskSize;  // the field as the unsigned number it is
    int tableEntries;
    int noteCount;
    Note notes[kMaxNotes];
    int readError;  // errno of a read of the file that failed here, or 0
};

struct TrackListing {
    int track;
    std::int64_t offset;  // from the start of the image
    int sameAs;           // -1, or the earlier listed track at the same offset
    int count;            // sectors listed; at most kMaxListedSectors
    bool more;            // the track goes on past kMaxListedSectors
    int walksInto;        // -1, or the track at whose start the walk went on
    SectorInfo sectors[kMaxListedSectors + 1];  // each with its verdict
};

struct FileListing {
    const char* path;
    std::int64_t length;  // -1 when it cannot be told
    int imageCount;
    int noteCount;
    Note notes[kMaxNotes];
};

class ListingWriter {
  public:
    virtual ~ListingWriter() = default;
    virtual void BeginFile(const FileListing& file) = 0;
    // Called for every indexed image, repeats included; then Track for each
    // listed track of an image that is not a repeat.
    virtual void Image(const ImageListing& image) = 0;
    virtual void Track(const ImageListing& image, const TrackListing& track) = 0;
    virtual void EndImage(const ImageListing& image) = 0;
    virtual void EndFile(const FileListing& file) = 0;
};

// The offset of track in the selected image when the listing shows it,
// otherwise 0: the entries GetTrackOffset names, but for those at or past the
// image's end (the end-of-disk entries of unused tracks, which in a file of
// two images point at the next image's header).
std::int64_t ListedTrackOffset(const D88Image& disk, int track);

// Whether image's header is one a D88 dump has: it can be read, its
// disk_size holds a header, and its media byte is one D88 files use. A file
// that only ends too soon keeps its image, which may be a truncated dump.
bool LooksLikeDiskImage(const ImageListing& image);

// The format other than D88 whose signature the file disk has open starts
// with (SignedFormatOf), or null: such a file is no D88 file.
const DiskFormat* OtherFormatOf(D88Image& disk);

// Whether the file disk has open is no other format's and any of its images
// is one LooksLikeDiskImage accepts. The selection is lost.
bool HoldsPlausibleImage(D88Image& disk);

// Whether the file disk has open holds more images than the index does,
// as d88ls notes it. The selection is lost.
bool HoldsMoreImages(D88Image& disk);

// Whether the file disk has open is no other format's and starts as a D88
// file does: its first image is one LooksLikeDiskImage accepts, lies inside
// the file and has a track, or is a blank disk's header alone. Bytes of
// another format rarely do. The selection is lost.
bool StartsWithPlausibleImage(D88Image& disk);

// Whether the file disk has open holds images past the kMaxImages that the
// reader indexes: next, where the last one's disk_size says the next image
// begins, leaves a header's worth of bytes or more.
bool HoldsMoreImages(const D88Image& disk, std::int64_t next);

// Lists the file that disk has open, under the name path.
void ListDisk(D88Image& disk, const char* path, ListingWriter& writer);

// The word for one flag of sector, such as "st=B0", into text: "st=XX",
// "del", "fm", "dens=XX", "rep", "count=N", "short", "beyond".
constexpr int kFlagWordSize = 16;
void FlagWord(SectorFlag flag, const SectorInfo& sector, char* text);

// "bad", "deleted", "short", "repeat", "beyond" or "ok".
const char* StateName(SectorState state);

// The note in plain words, without a line end, into text.
void FormatNote(const Note& note, char* text, std::size_t size);

// The image name as printable ASCII: names are often Shift_JIS or damaged,
// so every other byte, and the quote and backslash, become \xNN; no byte of a file
// reaches a terminal raw.
constexpr int kPrintableNameSize = 4 * kDiskNameLength + 1;
void PrintableName(const char* name, char* text);

// "2D", "2DD", "2HD", "1D", "1DD", or null for any other media byte.
const char* MediaLabel(int mediaType);

#endif
