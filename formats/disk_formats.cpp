/*
 * Adapts the raw, IMD and HFE converters, whose parameters differ, to the one set of function
 * types in DiskFormat, each adapter handing on just the settings its format uses. Callers reach
 * the adapters through the three format constants. SignedFormatOf picks one of these from a file's
 * first bytes, once StartsWithWritersHeader has ruled out a D88 header.
 */
#include "formats/disk_formats.h"

#include <algorithm>
#include <iterator>

#include "disk/d88_layout.h"
#include "formats/hfe_format.h"
#include "formats/imd_format.h"

namespace {

bool ReadRaw(const unsigned char* bytes, std::int64_t size, const FormatSettings& settings,
             DiskModel* model, std::string* why) {
    // ReadRawImage gives no reason for a refusal, so the message is put together here from the
    // size found and the size the geometry asks for.
    if (ReadRawImage(bytes, size, settings.geometry, model)) return true;
    *why = "its " + std::to_string(size) + " bytes are not the " +
           std::to_string(RawImageSize(settings.geometry)) + " of the geometry given";
    return false;
}

void RawLosses(const DiskModel& model, const FormatSettings& settings, LossList* losses) {
    FindRawLosses(model, settings.geometry, losses);
}

void WriteRaw(const DiskModel& model, const FormatSettings& settings,
              std::vector<unsigned char>* out) {
    WriteRawImage(model, settings.geometry, settings.fill, out);
}

bool ReadImd(const unsigned char* bytes, std::int64_t size, const FormatSettings& settings,
             DiskModel* model, std::string* why) {
    return ReadImdImage(bytes, size, model, why, settings.comment);
}

void ImdLosses(const DiskModel& model, const FormatSettings& /*settings*/, LossList* losses) {
    FindImdLosses(model, losses);
}

void WriteImd(const DiskModel& model, const FormatSettings& settings,
              std::vector<unsigned char>* out) {
    WriteImdImage(model, settings.date, settings.fill, out);
}

bool ReadHfe(const unsigned char* bytes, std::int64_t size, const FormatSettings& /*settings*/,
             DiskModel* model, std::string* why) {
    return ReadHfeImage(bytes, size, model, why);
}

void HfeLosses(const DiskModel& model, const FormatSettings& /*settings*/, LossList* losses) {
    FindHfeLosses(model, losses);
}

void WriteHfe(const DiskModel& model, const FormatSettings& settings,
              std::vector<unsigned char>* out) {
    WriteHfeImage(model, settings.fill, out);
}

}  // namespace

// The initialisers are positional: name, looksLike, read, findLosses, write. SignedFormatOf does
// not meet raw's null looksLike, because kSignedFormats leaves raw out.
const DiskFormat kRawFormat = {"raw", nullptr, ReadRaw, RawLosses, WriteRaw};
const DiskFormat kImdFormat = {"imd", LooksLikeImd, ReadImd, ImdLosses, WriteImd};
const DiskFormat kHfeFormat = {"hfe", LooksLikeHfe, ReadHfe, HfeLosses, WriteHfe};

bool StartsWithWritersHeader(const unsigned char* bytes, std::int64_t size) {
    // The bytes before the track table must all be there, as the checks below read the name, the
    // reserved bytes and the write protection.
    if (size < kTrackTableOffset) return false;
    const unsigned char* nameEnd = bytes + kDiskNameFieldSize;
    if (std::find(bytes, nameEnd, 0) == nameEnd) return false;
    if (std::any_of(nameEnd, bytes + kWriteProtectOffset, [](unsigned char b) { return b != 0; }))
        return false;
    return bytes[kWriteProtectOffset] == 0x00 || bytes[kWriteProtectOffset] == 0x10;
}

const DiskFormat* SignedFormatOf(const unsigned char* bytes, std::int64_t size) {
    // This test has to come first: a D88 disk name occupies the file's first bytes and could
    // itself spell a signature.
    if (StartsWithWritersHeader(bytes, size)) return nullptr;
    const auto found =
        std::find_if(std::begin(kSignedFormats), std::end(kSignedFormats),
                     [&](const DiskFormat* format) { return format->looksLike(bytes, size); });
    return found != std::end(kSignedFormats) ? *found : nullptr;
}
