// d88conv [options] -o OUT IN...: OUT holds the disks of the INs in another
// format, or the images of D88 files split or joined. Every loss is named;
// a conversion that would lose anything is refused unless --lossy agrees.
#include "commands/d88conv.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "commands/options.h"
#include "disk/d88_image.h"
#include "files/file_open.h"
#include "files/patched_copy.h"
#include "files/signal_guard.h"
#include "formats/d88_writer.h"
#include "formats/disk_formats.h"
#include "formats/imd_format.h"
#include "model/disk_listing.h"
#include "platform/platform.h"
#include "words/copy_messages.h"
#include "words/loss_words.h"
#include "words/messages.h"

namespace {

const char kProgramName[] = "d88conv";
constexpr int kMostLossLines = 20;
constexpr int kDefaultFill = 0xE5;
// More than any raw image, IMD or HFE file of 82 cylinders holds: a file
// this large is no such disk, and is not read into memory.
constexpr std::int64_t kLargestOtherFormat = std::int64_t{512} << 20;

const char kHelp[] =
    "Writes OUT: the disks of the INs in another format, or the images of D88\n"
    "files, one of them (a split) or all in order (a join). A conversion that\n"
    "would lose anything a dump recorded (a status, a deleted mark, a missing\n"
    "or repeated sector...) names each loss and is refused, unless --lossy.\n"
    "\n"
    "  -o OUT          the file to write\n"
    "  -f FORMAT       d88, raw, imd or hfe; without it, OUT's extension says\n"
    "  -i N            only image N (from 0) of a D88 IN\n"
    "  --geometry C,H,S,SIZE\n"
    "                  a raw image's cylinders, heads, sectors and sector size\n"
    "  --media M       2D, 2DD, 2HD, 1D or 1DD: the media of a raw or IMD IN\n"
    "  --lossy         convert even so: each loss becomes a warning\n"
    "  --fill BYTE     what a missing sector becomes with --lossy (0xE5)\n"
    "  --dry-run       say what would be done, write nothing\n"
    "  --help          this text\n"
    "  --version       the version\n";

// The order of the enumerators is the index into kFormatNames: NameOf casts a Format to an index
// and ParseFormat casts an index back.
enum class Format { kD88, kRaw, kImd, kHfe };

const char* const kFormatNames[] = {"d88", "raw", "imd", "hfe"};

const char* NameOf(Format format) {
    return kFormatNames[static_cast<int>(format)];
}

// Filled by ParseOptions, partly straight from the flags and partly by ReadValues, and only read
// after that. The value -1 marks a number that was not given, since 0 is a valid image number and
// a valid media type.
struct Settings {
    const char* out = nullptr;
    std::vector<const char*> ins;
    Format target = Format::kD88;
    int image = -1;  // -1: every image
    bool hasGeometry = false;
    // Meaningful only when hasGeometry is true.
    RawGeometry geometry{};
    int media = -1;  // -1: as the IN says
    int fill = kDefaultFill;
    bool lossy = false;
    bool dryRun = false;
};

// One disk image on its way to OUT.
struct Source {
    const char* path;
    int image;
    Format format;
    std::int64_t from;  // a D88 image's own bytes: from, to in its file
    std::int64_t to;
    DiskModel model;   // without data for a D88 image going to D88
    bool hasGeometry;  // a raw IN's
    RawGeometry geometry;
    std::vector<unsigned char> bytes = {};  // a D88 image's own, going to D88
    // Where a D88 image's disk_size says the next image begins: to, unless
    // the file ends elsewhere after its last image.
    std::int64_t chainEnd = 0;
};

// Keeps what the reader reads of one image's own bytes, from to to: a D88
// image goes to a D88 OUT from the one read of its IN.
class ImageBytesTap {
  public:
    ImageBytesTap(std::int64_t from, std::int64_t to, std::vector<unsigned char>* bytes)
        : m_from(from), m_to(to), m_bytes(bytes) {
        bytes->resize(static_cast<std::size_t>(to - from));
    }
    ReadTap Tap() {
        return ReadTap{
            [](void* context, std::int64_t position, const unsigned char* bytes, int size) {
                static_cast<ImageBytesTap*>(context)->Read(position, bytes, size);
            },
            this};
    }
    void Read(std::int64_t position, const unsigned char* bytes, int size) {
        const std::int64_t start = std::max(position, m_from);
        const std::int64_t end = std::min(position + size, m_to);
        if (start >= end) return;
        std::memcpy(m_bytes->data() + (start - m_from), bytes + (start - position),
                    static_cast<std::size_t>(end - start));
        if (!m_covered.empty() && start <= m_covered.back().second &&
            start >= m_covered.back().first) {
            m_covered.back().second = std::max(m_covered.back().second, end);
        } else {
            m_covered.emplace_back(start, end);
        }
    }
    // Reads through disk what the walk did not; false when a read fails.
    bool ReadTheRest(D88Image& disk) {
        std::sort(m_covered.begin(), m_covered.end());
        std::int64_t at = m_from;
        for (std::size_t i = 0; i <= m_covered.size(); ++i) {
            const std::int64_t next = i < m_covered.size() ? m_covered[i].first : m_to;
            if (next > at && !ReadPiece(disk, at, next)) return false;
            if (i < m_covered.size()) at = std::max(at, m_covered[i].second);
        }
        return true;
    }

  private:
    bool ReadPiece(D88Image& disk, std::int64_t from, std::int64_t to) {
        for (std::int64_t at = from; at < to;) {
            const int piece = static_cast<int>(std::min<std::int64_t>(to - at, 1 << 20));
            if (disk.ReadFileBytes(at, m_bytes->data() + (at - m_from), piece) != piece)
                return false;
            at += piece;
        }
        return true;
    }
    std::int64_t m_from;
    std::int64_t m_to;
    std::vector<unsigned char>* m_bytes;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_covered;
};

// One run's reader and disks: nothing of a run outlives it.
struct Conversion {
    std::vector<Source> sources;
    D88Image disk;
};

// The images that go to one OUT: all of them, or, in a split, one; and
// where in OUT each one begins, once it is built.
struct Written {
    const Source* sources;
    std::size_t count;
    std::vector<std::int64_t> offsets = {};
};

// Returns false in every case, so that a check can print its reason and fail in one statement.
bool Refuse(const char* text, const char* path = nullptr) {
    if (path != nullptr) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgramName, ForConsole(path).c_str(), text);
    } else {
        std::fprintf(stderr, "%s: %s\n", kProgramName, text);
    }
    return false;
}

// Unlike an extension, the name must match in lower case exactly. On false, format is left as it
// was.
bool ParseFormat(const char* text, Format* format) {
    for (int i = 0; i < static_cast<int>(sizeof kFormatNames / sizeof kFormatNames[0]); ++i) {
        if (std::strcmp(text, kFormatNames[i]) != 0) continue;
        *format = static_cast<Format>(i);
        return true;
    }
    return false;
}

// The format an extension names, any case; false for none.
bool FormatOfName(const char* path, Format* format) {
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (dot == nullptr || (slash != nullptr && slash > dot)) return false;
    std::string extension;
    for (const char* c = dot + 1; *c != '\0'; ++c)
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    const auto known =
        std::find_if(std::begin(kFormatExtensions), std::end(kFormatExtensions),
                     [&](const FormatExtension& named) { return extension == named.extension; });
    return known != std::end(kFormatExtensions) && ParseFormat(known->format, format);
}

// A whole number from low to high, decimal or 0x hexadecimal.
bool ParseNumber(const char* text, long low, long high, int* value) {
    // strtol would accept a leading sign, so it is ruled out first. An empty text would otherwise
    // pass as 0, because end would already point at the terminator.
    if (*text == '\0' || *text == '-' || *text == '+') return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long number = std::strtol(text, &end, 0);
    // *end catches trailing text such as "12x". The range is checked while the number is still a
    // long, so the narrowing to int below cannot change it.
    if (errno != 0 || *end != '\0' || number < low || number > high) return false;
    *value = static_cast<int>(number);
    return true;
}

// "C,H,S,SIZE", SIZE a size code's bytes.
bool ParseGeometry(const char* text, RawGeometry* geometry) {
    int values[4] = {};
    std::string rest = text;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = rest.find(',');
        // A comma must follow each of the first three fields and none may follow the fourth.
        // "40,2,16" fails at i = 2, where no comma is left, and "40,2,16,256,1" fails at i = 3,
        // where one still is.
        if ((comma == std::string::npos) != (i == 3)) return false;
        const std::string field = rest.substr(0, comma);
        if (!ParseNumber(field.c_str(), 1, 0xFFFF, &values[i])) return false;
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    int code = 0;
    // Stops at the first size code that is large enough, or at 6, the last one. The test below
    // then demands equality: 256 finds its code, while 300 stops at the code for 512 and is
    // refused.
    while (code < 6 && SizeOfCode(code) < values[3])
        ++code;
    // Each cylinder counts as two tracks even when there is one head, so 82 cylinders take all 164
    // tracks and 83 would need 166.
    if (values[0] * 2 > kMaxTracks || values[1] > 2 || values[2] > 255 ||
        SizeOfCode(code) != values[3])
        return false;
    *geometry = RawGeometry{values[0], values[1], values[2], code, -1};
    // Replaces the -1 just stored, since the media type follows from the other fields. A --media
    // option can still override it in AddRawImage.
    geometry->mediaType = MediaOfGeometry(*geometry);
    return true;
}

// Compares with the labels that MediaLabel gives, the same ones Announce prints, so the two cannot
// drift apart. Case matters.
bool ParseMedia(const char* text, int* media) {
    const int known[] = {kMedia2D, kMedia2DD, kMedia2HD, kMedia1D, kMedia1DD};
    for (int value : known) {
        if (std::strcmp(text, MediaLabel(value)) != 0) continue;
        *media = value;
        return true;
    }
    return false;
}

// The option values as typed, still unchecked. A null pointer means the option was absent, which
// ReadValues must tell apart from any value that was given.
struct Given {
    const char* out = nullptr;
    const char* format = nullptr;
    const char* image = nullptr;
    const char* geometry = nullptr;
    const char* media = nullptr;
    const char* fill = nullptr;
};

// The values of the options, checked; false with the reason printed.
bool ReadValues(const Given& given, Settings* settings) {
    // settings->ins must be filled before this runs, because the last check counts the INs.
    settings->out = given.out;
    if (given.format != nullptr && !ParseFormat(given.format, &settings->target))
        return Refuse("FORMAT is d88, raw, imd or hfe");
    // The extension is consulted only without -f, so -f lets OUT have any name.
    if (given.format == nullptr && !FormatOfName(given.out, &settings->target))
        return Refuse("OUT's extension names no format: give -f FORMAT", given.out);
    // Checks only against the most images a file can have. Whether this IN holds that image is
    // known once it is open, in AddD88Images.
    if (given.image != nullptr && !ParseNumber(given.image, 0, kMaxImages - 1, &settings->image))
        return Refuse("-i takes an image number, 0 to 63");
    settings->hasGeometry = given.geometry != nullptr;
    if (given.geometry != nullptr && !ParseGeometry(given.geometry, &settings->geometry)) {
        return Refuse(
            "--geometry is C,H,S,SIZE: up to 82 cylinders, 1 or 2 heads, up to 255 sectors of "
            "128 to 8192 bytes");
    }
    if (given.media != nullptr && !ParseMedia(given.media, &settings->media))
        return Refuse("--media is 2D, 2DD, 2HD, 1D or 1DD");
    if (given.fill != nullptr && !ParseNumber(given.fill, 0, 0xFF, &settings->fill))
        return Refuse("--fill takes a byte, 0 to 255 or 0x00 to 0xFF");
    if (settings->image >= 0 && settings->ins.size() > 1)
        return Refuse("-i takes an image of one IN; a join takes every image of every IN");
    return true;
}

// Returns kRunCommand when the options are sound, else the exit code.
int ParseOptions(int argc, char* argv[], Settings* settings) {
    Given given;
    // The number of entries here is repeated as the last value of line below, so a new option must
    // change both.
    const Option known[] = {{"-o", &given.out, nullptr},
                            {"-f", &given.format, nullptr},
                            {"-i", &given.image, nullptr},
                            {"--geometry", &given.geometry, nullptr},
                            {"--media", &given.media, nullptr},
                            {"--fill", &given.fill, nullptr},
                            {"--lossy", nullptr, &settings->lossy},
                            {"--dry-run", nullptr, &settings->dryRun}};
    const CommandLine line = {kProgramName,
                              "[-i N] [-f FORMAT] [--geometry C,H,S,SIZE] [--media M] [--lossy] "
                              "[--fill BYTE] [--dry-run] -o OUT IN...",
                              kHelp,
                              1,
                              known,
                              8};
    int i = 0;
    const int early = ParseCommandLine(line, argc, argv, &i);
    if (early != kRunCommand) return early;
    // Parsing leaves i at the first IN, so i >= argc means that none was given.
    if (i >= argc || given.out == nullptr) return UsageError(line, argc, argv);
    for (; i < argc; ++i)
        settings->ins.push_back(argv[i]);
    return ReadValues(given, settings) ? kRunCommand : 1;
}

bool ReadIn(const char* path, std::vector<unsigned char>* bytes) {
    // Cleared so that a failure which sets no errno is not reported with the reason of some
    // earlier call.
    errno = 0;
    std::FILE* stream = OpenFileForReading(path);
    if (stream == nullptr) {
        PrintCannotOpen(kProgramName, path, errno);
        return false;
    }
    int error = 0;
    const bool read = ReadWholeStream(stream, bytes, &error);
    std::fclose(stream);
    if (!read) PrintCannotRead(kProgramName, path, error);
    return read;
}

// An image's disk_size, signed as the index walks it.
// cppcheck-suppress constParameter
std::int32_t DiskSizeOf(D88Image& disk, int image) {
    unsigned char size[4] = {};
    disk.ReadFileBytes(std::int64_t{disk.GetImageOffset(image)} + kDiskSizeOffset, size, 4);
    return ReadLE32(size);
}

// An image whose disk_size steps back, or ends inside its own header: where
// its bytes end cannot be told, and none are taken.
bool RefuseSteppingBack(D88Image& disk, int image, const char* path) {
    return Refuse(UntoldEndLine(image, DiskSizeOf(disk, image)).c_str(), path);
}

// The images of a D88 IN that go to OUT: each image's own bytes, from its
// offset to the next image, or to the file's end less its fill.
bool AddD88Images(Conversion& c, const Settings& settings, const char* path) {
    const int count = c.disk.GetImageCount();
    if (settings.image >= count) {
        const std::string text = "holds " + std::to_string(count) + " image" +
                                 (count == 1 ? "" : "s") + ", and -i asks for image " +
                                 std::to_string(settings.image);
        return Refuse(text.c_str(), path);
    }
    // Past the most images the reader indexes, the last ends where its
    // disk_size says: what follows is images no run can take whole (unless
    // the chain steps back, and the index only repeats itself).
    const std::int64_t lastEnd = c.disk.GetImageOffset(count - 1) + DiskSizeOf(c.disk, count - 1);
    const bool more = HoldsMoreImages(c.disk, lastEnd);
    const std::int64_t fileEnd = more ? lastEnd : c.disk.GetFileLength() - c.disk.GetFillLength();
    const bool withData = settings.target != Format::kD88;
    for (int i = 0; i < count; ++i) {
        if (settings.image >= 0 && i != settings.image) continue;
        const std::int64_t from = c.disk.GetImageOffset(i);
        const std::int64_t to = i + 1 < count ? c.disk.GetImageOffset(i + 1) : fileEnd;
        if (to < from + kImageHeaderSize) return RefuseSteppingBack(c.disk, i, path);
        Source source{path, i, Format::kD88, from, to, DiskModel(), false, RawGeometry{}};
        source.chainEnd = from + DiskSizeOf(c.disk, i);
        ImageBytesTap tap(from, withData ? from : to, &source.bytes);
        c.disk.SetReadTap(tap.Tap());
        const bool modelled =
            c.disk.SelectImage(i) && ModelFromImage(&c.disk, &source.model, withData);
        c.disk.SetReadTap(ReadTap{nullptr, nullptr});
        if (!modelled || !tap.ReadTheRest(c.disk)) {
            // A failed read is told by the caller, once.
            if (c.disk.GetReadError() != 0) return false;
            const std::string text = "image " + std::to_string(i) + " cannot be read";
            return Refuse(text.c_str(), path);
        }
        c.sources.push_back(std::move(source));
    }
    return !more || settings.image >= 0 || Refuse(MoreImagesLine().c_str(), path);
}

// "80×2×8×512"
std::string ShapeText(const RawGeometry& shape) {
    return std::to_string(shape.cylinders) + "\u00D7" + std::to_string(shape.heads) + "\u00D7" +
           std::to_string(shape.sectors) + "\u00D7" + std::to_string(SizeOfCode(shape.sizeCode));
}

// The format of a format's name, null for D88.
const DiskFormat* DiskFormatOf(Format format) {
    switch (format) {
        case Format::kRaw:
            return &kRawFormat;
        case Format::kImd:
            return &kImdFormat;
        case Format::kHfe:
            return &kHfeFormat;
        default:
            return nullptr;
    }
}

// The format whose signature bytes start with, or kRaw, which has none.
Format SignedFormat(const unsigned char* bytes, std::int64_t size) {
    const DiskFormat* found = SignedFormatOf(bytes, size);
    Format format = Format::kRaw;
    if (found != nullptr) ParseFormat(found->name, &format);
    return format;
}

// The model of an IN of another format, read by that format.
bool AddModel(Conversion& c, const Settings& settings, Source source,
              const std::vector<unsigned char>& bytes) {
    std::string why;
    std::string comment;
    const DiskFormat& format = *DiskFormatOf(source.format);
    const FormatSettings given{source.geometry, nullptr, settings.fill, &comment};
    if (!format.read(bytes.data(), static_cast<std::int64_t>(bytes.size()), given, &source.model,
                     &why)) {
        const std::string text = source.format == Format::kRaw ? why
                                                               : std::string("not a readable ") +
                                                                     format.name + " file: " + why;
        return Refuse(text.c_str(), source.path);
    }
    const int notKept = CommentBytesNotKept(comment, source.model.name);
    if (notKept > 0) {
        char name[kPrintableNameSize];
        PrintableName(source.model.name.c_str(), name);
        std::fprintf(stderr,
                     "%s: note: %s: the disk name keeps \"%s\" of its IMD comment; %d bytes more "
                     "are not kept\n",
                     kProgramName, ForConsole(source.path).c_str(), name, notKept);
    }
    if (settings.media >= 0 && source.format != Format::kRaw)
        source.model.mediaType = settings.media;
    c.sources.push_back(std::move(source));
    return true;
}

bool AddRawImage(Conversion& c, const Settings& settings, const char* path,
                 const std::vector<unsigned char>& bytes) {
    Source source{path, 0, Format::kRaw, 0, 0, DiskModel(), true, settings.geometry};
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    RawReadings readings;
    if (!settings.hasGeometry && !ReadGeometry(bytes.data(), size, &source.geometry, &readings)) {
        std::string text = "its " + std::to_string(size) + " bytes are no usual raw image's size";
        if (readings.count > 1) {
            text = "its " + std::to_string(size) + " bytes are read " +
                   std::to_string(readings.count) + " ways (";
            for (int i = 0; i < readings.count; ++i)
                text += (i > 0 ? ", " : "") + ShapeText(readings.geometries[i]);
            text += "), and no FAT boot sector tells which";
        }
        text += ": give --geometry C,H,S,SIZE";
        return Refuse(text.c_str(), path);
    }
    if (settings.media >= 0) source.geometry.mediaType = settings.media;
    return AddModel(c, settings, source, bytes);
}

// Reads IN, whose format its bytes tell, into the sources: a D88 file by
// the reader, which reads only its headers now, anything else whole.
bool AddSource(Conversion& c, const Settings& settings, const char* path) {
    errno = 0;
    if (!c.disk.Open(path)) {
        PrintCannotOpen(kProgramName, path, errno);
        return false;
    }
    unsigned char start[kSignatureBytes] = {};
    const int got = c.disk.ReadFileBytes(0, start, kSignatureBytes);
    const bool other = SignedFormat(start, got) != Format::kRaw;
    const bool d88 = !other && StartsWithPlausibleImage(c.disk);
    bool added = !d88 || AddD88Images(c, settings, path);
    const int error = c.disk.GetReadError();
    const std::int64_t length = c.disk.GetFileLength();
    c.disk.Open(nullptr);
    if (error != 0) {
        PrintCannotRead(kProgramName, path, error);
        return false;
    }
    if (d88 || !added) return added;
    if (settings.image > 0) return Refuse("holds one disk, and -i asks for another", path);
    if (length > kLargestOtherFormat) {
        const std::string text = "its " + std::to_string(length) +
                                 " bytes are more than any raw image, IMD or HFE file holds";
        return Refuse(text.c_str(), path);
    }
    std::vector<unsigned char> bytes;
    if (!ReadIn(path, &bytes)) return false;
    const Format format = SignedFormat(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    if (format == Format::kRaw) return AddRawImage(c, settings, path, bytes);
    return AddModel(c, settings, Source{path, 0, format, 0, 0, DiskModel(), false, RawGeometry{}},
                    bytes);
}

// "converting IN image 0 "NAME" (2D, 40×2×16×256) to OUT"
void Announce(const Source& source, const char* out) {
    char name[kPrintableNameSize];
    PrintableName(source.model.name.c_str(), name);
    const RawGeometry shape = source.hasGeometry ? source.geometry : GeometryOfModel(source.model);
    const char* media = MediaLabel(source.model.mediaType);
    char mediaText[16];
    std::snprintf(mediaText, sizeof mediaText, "media 0x%02X", source.model.mediaType);
    std::printf("converting %s image %d \"%s\" (%s, %s) to %s\n", ForConsole(source.path).c_str(),
                source.image, name, media != nullptr ? media : mediaText, ShapeText(shape).c_str(),
                ForConsole(out).c_str());
}

// The geometry option comes first, then a raw IN's own geometry, then one derived from the model.
// WeighLosses and BuildOutput both ask here, so losses are judged against the very shape that is
// written.
RawGeometry RawGeometryOf(const Settings& settings, const Source& source) {
    if (settings.hasGeometry) return settings.geometry;
    return source.hasGeometry ? source.geometry : GeometryOfModel(source.model);
}

// Tells what the target cannot hold; false when that refuses the conversion
// (the caller says so, once).
bool WeighLosses(const Settings& settings, const Source& source) {
    LossList losses;
    const FormatSettings given{RawGeometryOf(settings, source), nullptr, settings.fill, nullptr};
    DiskFormatOf(settings.target)->findLosses(source.model, given, &losses);
    const auto firstLoss = std::stable_partition(
        losses.begin(), losses.end(), [](const FormatLoss& loss) { return IsNote(loss.kind); });
    for (auto note = losses.begin(); note != firstLoss; ++note) {
        std::fprintf(stderr, "%s: note: %s\n", kProgramName,
                     NoteLine(NameOf(settings.target), *note, source.model).c_str());
    }
    losses.erase(losses.begin(), firstLoss);
    const char* kind = settings.lossy ? "warning: " : "";
    const std::size_t shown = std::min(losses.size(), static_cast<std::size_t>(kMostLossLines));
    for (std::size_t i = 0; i < shown; ++i) {
        std::fprintf(
            stderr, "%s: %s%s\n", kProgramName, kind,
            LossLine(NameOf(settings.target), source.image, losses[i], source.model).c_str());
    }
    if (losses.size() > shown)
        std::fprintf(stderr, "%s: %s... and %zu more\n", kProgramName, kind, losses.size() - shown);
    return losses.empty() || settings.lossy;
}

bool RefuseLosses() {
    std::fprintf(stderr, "%s: nothing is written; --lossy converts even so\n", kProgramName);
    return false;
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    // The Windows function takes the result first and the time second, the reverse of localtime_r.
    localtime_s(&parts, &now);
#else
    localtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &parts);
    return text;
}

// Appends the bytes of a D88 image to out as its file holds them.
void AppendImageBytes(const Source& source, std::vector<unsigned char>* out) {
    out->insert(out->end(), source.bytes.begin(), source.bytes.end());
}

bool BuildOutput(Written& written, const Settings& settings, std::vector<unsigned char>* out) {
    const Source& first = written.sources[0];
    switch (settings.target) {
        case Format::kD88: {
            // Grown once: a join of many large images copies nothing twice.
            std::size_t total = 0;
            for (std::size_t i = 0; i < written.count; ++i) {
                const Source& source = written.sources[i];
                total += source.format == Format::kD88
                             ? static_cast<std::size_t>(source.to - source.from)
                             : 0;
            }
            out->reserve(total);
            for (std::size_t i = 0; i < written.count; ++i) {
                const Source& source = written.sources[i];
                written.offsets.push_back(static_cast<std::int64_t>(out->size()));
                if (source.format != Format::kD88) {
                    AppendD88Image(source.model, out);
                } else {
                    AppendImageBytes(source, out);
                }
            }
            break;
        }
        default: {
            const std::string date = Today();
            const FormatSettings given{RawGeometryOf(settings, first), date.c_str(), settings.fill,
                                       nullptr};
            DiskFormatOf(settings.target)->write(first.model, given, out);
        }
    }
    return true;
}

// A D88 OUT, read back through the reader: every image where it was put, so
// that each IN's image is one of OUT's, and each one built from another
// format the model it was built from.
bool ReadsBackAsBuilt(const char* path, void* context, ReadErrors* errors) {
    const Written& written = *static_cast<const Written*>(context);
    const auto reader = std::unique_ptr<D88Image>(new D88Image);
    D88Image& copy = *reader;
    DiskModel back;
    errno = 0;
    if (!copy.Open(path)) {
        errors->copy = errno != 0 ? errno : EIO;
        return false;
    }
    if (copy.GetImageCount() != static_cast<int>(written.count)) {
        errors->copy = copy.GetReadError();
        copy.Open(nullptr);
        return false;
    }
    bool same = true;
    for (std::size_t i = 0; i < written.count && same; ++i) {
        const Source& source = written.sources[i];
        same = copy.GetImageOffset(static_cast<int>(i)) == written.offsets[i];
        if (source.format == Format::kD88) continue;
        same = copy.SelectImage(static_cast<int>(i)) && ModelFromImage(&copy, &back, true) &&
               SameModel(back, source.model);
    }
    errors->copy = copy.GetReadError();
    copy.Open(nullptr);
    return same && errors->copy == 0;
}

// In a join, each D88 image but the last must end where its disk_size says
// the next begins: bytes after a file's last image, or an image its file cut
// short, would put the next IN's image where OUT's chain holds none.
bool ChainsWhole(const Conversion& c) {
    bool whole = true;
    for (std::size_t i = 0; i + 1 < c.sources.size(); ++i) {
        const Source& source = c.sources[i];
        if (source.format != Format::kD88 || source.chainEnd == source.to) continue;
        whole =
            Refuse(JoinBreakLine(source.image, source.chainEnd, source.to).c_str(), source.path);
    }
    return whole;
}

bool CheckCount(const Conversion& c, const Settings& settings) {
    if (c.sources.empty()) return Refuse("no disk image to convert");
    if (settings.target == Format::kD88 && c.sources.size() > kMaxImages)
        return Refuse(JoinTooLargeLine(c.sources.size()).c_str());
    if (settings.target == Format::kD88 || c.sources.size() == 1) return true;
    const std::string text = std::string(NameOf(settings.target)) + " holds one disk, and " +
                             std::to_string(c.sources.size()) + " are given" +
                             (settings.ins.size() == 1 ? ": choose one with -i N" : "");
    return Refuse(text.c_str());
}

// A split's OUT: one "%d", "%Nd" or "%0Nd" (N up to 9) names each image's
// file by its number.
struct NamePattern {
    std::string before;
    int width = 0;
    bool zeros = false;
    std::string after;
};

// 1 for a pattern, 0 for a name without "%", -1 for one with any other "%".
int ParsePattern(const char* out, NamePattern* pattern) {
    const std::string name = out;
    const std::size_t at = name.find('%');
    if (at == std::string::npos) return 0;
    std::size_t i = at + 1;
    pattern->zeros = i < name.size() && name[i] == '0';
    if (pattern->zeros) ++i;
    if (i < name.size() && name[i] >= '1' && name[i] <= '9') pattern->width = name[i++] - '0';
    if (i >= name.size() || name[i] != 'd' || (pattern->zeros && pattern->width == 0)) return -1;
    pattern->before = name.substr(0, at);
    pattern->after = name.substr(i + 1);
    return pattern->after.find('%') == std::string::npos ? 1 : -1;
}

std::string NameOfImage(const NamePattern& pattern, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, pattern.zeros ? "%0*d" : "%*d", pattern.width, number);
    return pattern.before + digits + pattern.after;
}

// OUT that is an IN (its path, a link to it, another name of it) would be
// replaced by a conversion of itself: refused, whatever the format.
bool WritesAnIn(const char* out, const std::vector<const char*>& ins) {
    FileFacts target{};
    if (!GetFileFacts(out, &target) || !target.exists) return false;
    for (const char* in : ins) {
        FileFacts facts{};
        if (!GetFileFacts(in, &facts) || !SameFile(facts, target)) continue;
        std::fprintf(stderr, "%s: %s is an IN: OUT must be another file; nothing is written\n",
                     kProgramName, ForConsole(out).c_str());
        return true;
    }
    return false;
}

// Builds OUT of the images written, after their lines, and writes it
// through the session; returns the exit status.
int WriteOut(const Settings& settings, CopySession* session, Written& written, const char* out) {
    std::vector<unsigned char> bytes;
    if (!BuildOutput(written, settings, &bytes)) return 1;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        PrintStdoutFailure(kProgramName);
        return 1;
    }
    if (settings.dryRun) return 0;
    const CopyCheck check = settings.target == Format::kD88 ? ReadsBackAsBuilt : nullptr;
    CopyResult result = WriteNewContents(session, bytes.data(), bytes.size(), check, &written);
    return ReportCopyResult(kProgramName, result, *session, written.sources[0].path, out);
}

// One image of a split, under its file's own lock; returns the exit status.
int WriteOne(const Settings& settings, const std::vector<WatchedInput>& inputs,
             const Source& source, const char* out) {
    CopySession session;
    const CopyResult begun = BeginCopy(kProgramName, source.path, out, settings.dryRun, &session);
    if (begun.failure != CopyFailure::kNone)
        return ReportCopyResult(kProgramName, begun, session, source.path, out);
    for (const WatchedInput& input : inputs) {
        if (input.path == source.path) session.inputFacts = input.facts;
    }
    Announce(source, out);
    Written one{&source, 1};
    return WriteOut(settings, &session, one, out);
}

// A split's target as a rename replaces it: its folder and its name there.
struct Entry {
    FileFacts folder;
    std::string name;
};

Entry EntryOf(const std::string& target) {
#ifdef _WIN32
    const std::size_t slash = target.find_last_of("/\\");
#else
    const std::size_t slash = target.rfind('/');
#endif
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : target.substr(0, slash);
    Entry entry{FileFacts{}, slash == std::string::npos ? target : target.substr(slash + 1)};
    if (!GetFileFacts(folder.c_str(), &entry.folder)) entry.folder = FileFacts{};
    return entry;
}

// Whether two files of a split would be one, each write undoing the last:
// the same name in the same folder, however their links and paths reach it.
// Hard links are names of their own, each of which the rename makes a file.
bool SameTarget(const Entry& a, const Entry& b) {
    return a.name == b.name && SameFile(a.folder, b.folder);
}

// Checks file i of a split before any is written: that it can be replaced,
// in a folder that is there, and is no earlier file. Returns the exit
// status of a refusal, or kRunCommand.
int CheckSplitFile(const Conversion& c, const std::vector<std::string>& names, std::size_t i,
                   std::vector<Entry>* entries) {
    CopySession session;
    CopyResult checked =
        BeginCopy(kProgramName, c.sources[i].path, names[i].c_str(), true, &session);
    entries->push_back(EntryOf(session.target));
    const FileFacts& folder = entries->back().folder;
    if (checked.failure == CopyFailure::kNone && !folder.folder)
        checked = CopyResult{CopyFailure::kOutput, folder.exists ? ENOTDIR : ENOENT, Kept{}};
    if (checked.failure != CopyFailure::kNone) {
        return ReportCopyResult(kProgramName, checked, session, c.sources[i].path,
                                names[i].c_str());
    }
    for (std::size_t j = 0; j < i; ++j) {
        if (!SameTarget(entries->back(), (*entries)[j])) continue;
        Refuse(SplitCollisionLine(names[i], names[j]).c_str());
        return 1;
    }
    return kRunCommand;
}

// File i of a split. With files after it, a signal lets this one finish
// and then ends the split: the writer, its write done at the rename, would
// let one that comes after it pass, and the split would go on to the rest.
int WriteInTurn(const Settings& settings, const std::vector<WatchedInput>& inputs,
                const Conversion& c, const std::vector<std::string>& names, std::size_t i) {
    if (i + 1 == c.sources.size() || settings.dryRun)
        return WriteOne(settings, inputs, c.sources[i], names[i].c_str());
    const GuardedSignalsHeld held;
    return WriteOne(settings, inputs, c.sources[i], names[i].c_str());
}

// Each image of a split to its file, in turn. A target that cannot be
// written is found before any file is; a later failure stops the split,
// and the files written so far, and those not, are named.
int WriteEach(const Settings& settings, const std::vector<WatchedInput>& inputs,
              const Conversion& c, const std::vector<std::string>& names) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        const int checked = CheckSplitFile(c, names, i, &entries);
        if (checked != kRunCommand) return checked;
    }
    int status = 0;
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        const int written = WriteInTurn(settings, inputs, c, names, i);
        if (written == 0 || written == kExitWrittenNotSynced) {
            status = written != 0 ? written : status;
            continue;
        }
        if (i == 0 || settings.dryRun) return written;
        const auto cut = names.begin() + static_cast<std::ptrdiff_t>(i);
        ReportSplitCutShort(kProgramName, std::vector<std::string>(names.begin(), cut),
                            std::vector<std::string>(cut, names.end()));
        return kExitPartlyWritten;
    }
    return status;
}

// A split: each image to a file of its own, named by the pattern and its
// number (its index in its D88 file, or, of several INs, its place among
// all), each written through the writer under a lock of its own. The INs'
// facts are taken before any is read, and every write checks them.
int RunSplit(const Settings& settings, const NamePattern& pattern) {
    std::vector<WatchedInput> inputs;
    for (const char* in : settings.ins) {
        WatchedInput input{in, FileFacts{}};
        errno = 0;
        if (!GetFileFacts(in, &input.facts) || !input.facts.exists) {
            PrintCannotOpen(kProgramName, in, errno != 0 ? errno : ENOENT);
            return 1;
        }
        inputs.push_back(input);
    }
    const auto run = std::unique_ptr<Conversion>(new Conversion);
    Conversion& c = *run;
    const auto add = [&c, &settings](const char* in) { return AddSource(c, settings, in); };
    if (!std::all_of(settings.ins.begin(), settings.ins.end(), add)) return 1;
    if (c.sources.empty()) {
        Refuse("no disk image to convert");
        return 1;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        const int number = settings.ins.size() == 1 ? c.sources[i].image : static_cast<int>(i);
        names.push_back(NameOfImage(pattern, number));
        if (WritesAnIn(names.back().c_str(), settings.ins)) return 1;
    }
    bool sound = true;
    for (const Source& source : c.sources)
        sound = (settings.target == Format::kD88 || WeighLosses(settings, source)) && sound;
    if (!sound) {
        RefuseLosses();
        return 1;
    }
    return WriteEach(settings, inputs, c, names);
}

}  // namespace

int RunD88Conv(int argc, char* argv[]) {
    Settings settings;
    const int early = ParseOptions(argc, argv, &settings);
    if (early != kRunCommand) return early;
    NamePattern pattern;
    switch (ParsePattern(settings.out, &pattern)) {
        case 1:
            return RunSplit(settings, pattern);
        case -1:
            Refuse("OUT takes one %d, %3d or %03d for a split, and no other %", settings.out);
            return 1;
        default:
            break;
    }

    // OUT is locked before any IN is first read.
    CopySession session;
    CopyResult begun =
        BeginCopy(kProgramName, settings.ins[0], settings.out, settings.dryRun, &session);
    const char* failedIn = settings.ins[0];
    for (std::size_t i = 1; begun.failure == CopyFailure::kNone && i < settings.ins.size(); ++i) {
        begun = WatchInput(&session, settings.ins[i]);
        failedIn = settings.ins[i];
    }
    if (begun.failure != CopyFailure::kNone) {
        // The IN whose facts could not be taken: the first, or a later one.
        const char* in = begun.failure == CopyFailure::kInput ? failedIn : settings.ins[0];
        return ReportCopyResult(kProgramName, begun, session, in, settings.out);
    }
    if (WritesAnIn(settings.out, settings.ins)) return 1;
    const auto run = std::unique_ptr<Conversion>(new Conversion);
    Conversion& c = *run;
    const auto add = [&c, &settings](const char* in) { return AddSource(c, settings, in); };
    if (!std::all_of(settings.ins.begin(), settings.ins.end(), add)) return 1;
    if (!CheckCount(c, settings) || !ChainsWhole(c)) return 1;
    if (settings.target != Format::kD88 && !WeighLosses(settings, c.sources[0])) {
        RefuseLosses();
        return 1;
    }
    for (const Source& source : c.sources)
        Announce(source, settings.out);
    Written all{c.sources.data(), c.sources.size()};
    return WriteOut(settings, &session, all, settings.out);
}
