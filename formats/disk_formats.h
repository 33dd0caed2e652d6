// The formats other than D88 behind one interface: each one's signature,
// reader, losses and writer, so that a caller handles every format alike
// and asks the format, never its name, what it holds.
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

#endif
