// Reads the input as a D88, IMD or HFE file (its first byte chooses), then
// writes what it read in every format: no reader or writer may crash, every
// file written reads back, D88 keeps every field, and a file written without
// a loss reads back as the model it was written from.
#include <cstdio>
#include <string>
#include <vector>

#include "disk/d88_image.h"
#include "formats/d88_writer.h"
#include "formats/hfe_format.h"
#include "formats/imd_format.h"
#include "formats/raw_format.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string g_path;
D88Image g_disk;
const char kDate[] = "25/12/2026 00:00:00";
// Raw images of fuzzed geometries can be huge; the usual are far smaller.
constexpr std::int64_t kLargestRaw = 4 << 20;

// The order matters: the first three values are the formats an input can start as, and names in
// LLVMFuzzerTestOneInput is indexed by these values.
enum Format { kD88, kImd, kHfe, kRaw, kFormatCount };

// D88Image opens a path, so the bytes pass through the scratch file at g_path. Each call reuses
// that file and g_disk, so the model must be filled before g_disk is opened on anything else. Only
// image 0 is read.
bool ReadD88(const std::vector<unsigned char>& bytes, DiskModel* model) {
    WriteInput(g_path, bytes.data(), bytes.size());
    const bool read = g_disk.Open(g_path.c_str()) && g_disk.SelectImage(0) &&
                      ModelFromImage(&g_disk, model, true);
    g_disk.Open(nullptr);
    return read;
}

// Only the raw case uses geometry, since a raw image has no header to take it from. The readers'
// reason for a failure is dropped.
bool Read(Format format, const std::vector<unsigned char>& bytes, const RawGeometry& geometry,
          DiskModel* model) {
    std::string why;
    const auto size = static_cast<std::int64_t>(bytes.size());
    switch (format) {
        case kD88:
            return ReadD88(bytes, model);
        case kImd:
            return ReadImdImage(bytes.data(), size, model, &why);
        case kHfe:
            return ReadHfeImage(bytes.data(), size, model, &why);
        default:
            return ReadRawImage(bytes.data(), size, geometry, model);
    }
}

std::vector<unsigned char> Write(Format format, const DiskModel& model,
                                 const RawGeometry& geometry) {
    std::vector<unsigned char> bytes;
    switch (format) {
        case kD88:
            AppendD88Image(model, &bytes);
            break;
        case kImd:
            WriteImdImage(model, kDate, 0xE5, &bytes);
            break;
        case kHfe:
            WriteHfeImage(model, 0xE5, &bytes);
            break;
        default:
            WriteRawImage(model, geometry, 0xE5, &bytes);
            break;
    }
    return bytes;
}

// No finder runs for D88, so it counts as lossless for every model and always gets the second
// round trip.
bool Lossless(Format format, const DiskModel& model, const RawGeometry& geometry) {
    LossList losses;
    if (format == kImd) FindImdLosses(model, &losses);
    if (format == kHfe) FindHfeLosses(model, &losses);
    if (format == kRaw) FindRawLosses(model, geometry, &losses);
    return losses.empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_path = ScratchPath("conv");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The remainder is 0 to 2, so raw is never the source: a first byte of 5 gives 2, kHfe. That
    // is why the empty RawGeometry passed to Read below is never used.
    const auto from = static_cast<Format>(data[0] % 3);
    const std::vector<unsigned char> input(data + 1, data + size);
    DiskModel model;
    if (!Read(from, input, RawGeometry{}, &model)) return 0;
    for (int f = 0; f < kFormatCount; ++f) {
        const auto to = static_cast<Format>(f);
        const RawGeometry geometry = GeometryOfModel(model);
        // Size code 6 is 128 << 6 = 8192 bytes a sector. The code is tested first, so RawImageSize
        // never sees a larger one.
        if (to == kRaw && (geometry.sizeCode > 6 || RawImageSize(geometry) > kLargestRaw)) continue;
        DiskModel written;
        Check(Read(to, Write(to, model, geometry), geometry, &written),
              "a written file reads back");
        if (to == kD88) Check(SameModel(written, model), "D88 keeps every field");
        // Losses are sought in written, not model: it has been through the format once, so what
        // the format dropped is already gone. The geometry stays that of model, so both raw passes
        // use one layout.
        if (!Lossless(to, written, geometry)) continue;
        DiskModel again;
        const char* const names[] = {"D88", "IMD", "HFE", "raw"};
        const std::string what =
            std::string("a ") + names[f] + " file written without a loss reads back as its model";
        Check(Read(to, Write(to, written, geometry), geometry, &again) && SameModel(again, written),
              what.c_str());
    }
    std::remove(g_path.c_str());
    return 0;
}
