// What each format is: the formats other than D88 behind one interface
// (each one's signature, reader, losses and writer, so that a caller handles
// every format alike and asks the format, never its name, what it holds),
// the extensions of every format's files, D88's too, and the order in which
// signatures tell a file's format. d88conv, the D88 programs and the page
// all take these from here.
#ifndef D88_FORMATS_DISK_FORMATS_H
#define D88_FORMATS_DISK_FORMATS_H

#include <cstdint>
#include <string>
#include <vector>

#include "formats/disk_model.h"
#include "formats/format_loss.h"
#include "formats/raw_format.h"

// What a format needs beyond the model.
struct FormatSettings {
    RawGeometry geometry;  // raw: the geometry read or written
    const char* date;      // IMD: the date of its header line
    int fill;              // the bytes of a missing sector, and of the rest of a short one
    std::string* comment;  // IMD, when read: its whole comment, or null
};

struct DiskFormat {
    const char* name;  // "raw", "imd", "hfe"
    // Whether bytes start as the format's files do; null for raw, which has
    // no signature.
    bool (*looksLike)(const unsigned char* bytes, std::int64_t size);
    // False, with why, when bytes are no file of the format.
    bool (*read)(const unsigned char* bytes, std::int64_t size, const FormatSettings& settings,
                 DiskModel* model, std::string* why);
    void (*findLosses)(const DiskModel& model, const FormatSettings& settings, LossList* losses);
    void (*write)(const DiskModel& model, const FormatSettings& settings,
                  std::vector<unsigned char>* out);
};

extern const DiskFormat kRawFormat;
extern const DiskFormat kImdFormat;
extern const DiskFormat kHfeFormat;

// An extension that names a format, without its dot, in lower case; a name
// takes it in any case.
struct FormatExtension {
    const char* extension;
    const char* format;  // "d88", or a DiskFormat's name
};

inline constexpr FormatExtension kFormatExtensions[] = {
    {"d88", "d88"}, {"d77", "d88"}, {"d68", "d88"}, {"d98", "d88"}, {"88d", "d88"}, {"d8u", "d88"},
    {"1dd", "d88"}, {"2d", "raw"},  {"2dd", "raw"}, {"2hd", "raw"}, {"hdm", "raw"}, {"xdf", "raw"},
    {"img", "raw"}, {"ima", "raw"}, {"imd", "imd"}, {"hfe", "hfe"}};

// The formats whose files a signature tells, in the order they are tried.
inline constexpr const DiskFormat* kSignedFormats[] = {&kImdFormat, &kHfeFormat};

// Enough of a file's start to tell its format: every signature, and a D88
// image header up to its track table.
constexpr int kSignatureBytes = 32;

// Whether bytes start with an image header as every D88 writer makes one: a
// name that ends in its field, reserved bytes of 0, and a write protection
// of 0x00 or 0x10. No IMD or HFE file starts so.
bool StartsWithWritersHeader(const unsigned char* bytes, std::int64_t size);

// The format whose signature bytes start with, or null. A file that starts
// so is that format's, however a D88 reading of its bytes looks, unless it
// starts with a D88 writer's header (a disk named "IMD ..."): a D88 file
// stays one.
const DiskFormat* SignedFormatOf(const unsigned char* bytes, std::int64_t size);

#endif
