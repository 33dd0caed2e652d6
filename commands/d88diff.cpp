// d88diff [--json] A B: image k of A against image k of B, track by track
// (by number, not by place in the file), sector by sector, each difference
// told by its class, then a summary.
#include "commands/d88diff.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "commands/options.h"
#include "disk/d88_image.h"
#include "model/disk_listing.h"
#include "model/dump_pairs.h"
#include "model/repair_rule.h"
#include "platform/platform.h"
#include "words/listing_writers.h"
#include "words/messages.h"
#include "words/out_buffer.h"
#include "words/repair_words.h"
#include "words/sha256.h"

namespace {

const char kProgramName[] = "d88diff";

const char kHelp[] =
    "Compares two D88 files image by image, track by track and sector by sector:\n"
    "the k-th sector with an ID in A's track with the k-th with that ID in B's.\n"
    "Each sector that differs is told by its class; the exit status is 0 when\n"
    "every sector matches, 1 when any differs, 2 on trouble.\n"
    "\n"
    "  --json     one JSON object per difference, then a summary, one per line\n"
    "  --help     this text\n"
    "  --version  the version\n";

enum PairClass {
    kEqual,
    kRepairable,   // one side suspect, the other good, whatever their bytes
    kContested,    // both good, other data
    kBothSuspect,  // both suspect, other data
    kHeadersOnly,  // the same data, other header bytes, neither copy suspect beside a good one
    kOnlyInA,
    kOnlyInB,
    // One side suspect, the other good, but of a kind d88merge does not
    // repair from; last, so that the summary's earlier counts keep their places.
    kNotRepairable,
    kClassCount,
};

const char* const kClassCodes[kClassCount] = {"equal",        "repairable",    "contested",
                                              "both_suspect", "headers_only",  "only_in_a",
                                              "only_in_b",    "not_repairable"};
const char* const kClassWords[kClassCount] = {"equal",        "repairable",    "contested",
                                              "both suspect", "headers only",  "only in A",
                                              "only in B",    "not repairable"};

struct Diff {
    D88Image a;
    D88Image b;
    OutBuffer out{stdout};
    bool json = false;
    int image = 0;
    bool dataDiffers = false;  // a pair that holds other bytes, or a sector only in one
    std::int64_t counts[kClassCount] = {};
    // One byte more than the 0xFFFF that VisitPair passes to ReadSectorData. Both buffers hold the
    // current pair only and are overwritten by the next.
    unsigned char bytesA[0x10000];
    unsigned char bytesB[0x10000];
};

// Why a copy is no good copy: "A has status 0xB0 (data CRC error)" or "A is
// short (512 of 1024 bytes)".
std::string SuspectWords(const char* side, const SectorInfo& sector) {
    char text[96];
    // A bad status goes before shortness: a copy that is both is told by its status alone.
    if (sector.verdict.damaged) {
        std::snprintf(text, sizeof text, "%s has status 0x%02X (%s)", side, sector.status,
                      FdcStatusName(sector.status));
    } else {
        std::snprintf(text, sizeof text, "%s is short (%d of %d bytes)", side, sector.heldSize,
                      WholeSize(sector));
    }
    return text;
}

// "status 0xB0 vs 0x00; density 0x40 vs 0x00" for what the headers say apart.
std::string HeaderWords(const SectorInfo& a, const SectorInfo& b) {
    std::string words;
    // Fields that agree add nothing, so an empty result means that all three agree; Classify
    // relies on this to tell kEqual from kHeadersOnly.
    auto add = [&words](const char* field, int x, int y) {
        if (x == y) return;
        char text[48];
        std::snprintf(text, sizeof text, "%s%s 0x%02X vs 0x%02X", words.empty() ? "" : "; ", field,
                      x, y);
        words += text;
    };
    add("status", a.status, b.status);
    add("deleted mark", a.deletedMark, b.deletedMark);
    add("density", a.density, b.density);
    return words;
}

// The class of a pair, and its words; same: whether its two copies hold the
// same bytes.
PairClass Classify(const SectorPair& pair, bool same, std::string* words) {
    if (pair.a == nullptr) {
        *words = "only in B";
        return kOnlyInB;
    }
    if (pair.b == nullptr) {
        *words = "only in A";
        return kOnlyInA;
    }
    const SectorInfo& a = *pair.a;
    const SectorInfo& b = *pair.b;
    // A suspect copy beside a good one is judged as d88merge judges it,
    // whether or not its bytes differ: its status alone is repaired.
    const PairRepair judged = JudgePair(pair.a, pair.b);
    if (judged.suspect != nullptr) {
        const bool suspectA = judged.suspect == pair.a;
        *words = std::string(same ? "same data; " : "data differs; ") +
                 SuspectWords(suspectA ? "A" : "B", *judged.suspect) + ", " +
                 (suspectA ? "B" : "A") + " is good";
        if (judged.repair == Repair::kRepairs) return kRepairable;
        *words += std::string(": ") + WhyNotRepaired(judged.repair);
        return kNotRepairable;
    }
    if (same) {
        *words = HeaderWords(a, b);
        if (words->empty()) return kEqual;
        *words = "same data; " + *words;
        return kHeadersOnly;
    }
    const bool suspect = !a.verdict.good;
    *words = suspect ? "data differs; both suspect" : "data differs; both good";
    return suspect ? kBothSuspect : kContested;
}

// Writes one side of a pair as a JSON object, or null when that side lacks the sector. The digest
// is taken from the shared buffer, so this must run before the next pair is read.
void JsonSide(OutBuffer& out, const SectorInfo* sector, const unsigned char* data, int size) {
    if (sector == nullptr) {
        out.Text("null");
        return;
    }
    // SHA-256 gives 32 bytes, hence 64 hex digits and the terminator.
    char digest[65];
    Sha256Hex(data, static_cast<std::size_t>(size), digest);
    out.Text("{\"status\":");
    out.Int(sector->status);
    out.Text(",\"deleted\":");
    out.Int(sector->deletedMark);
    out.Text(",\"density\":");
    out.Int(sector->density);
    out.Text(",\"data_size\":");
    out.Int(sector->dataSize);
    out.Text(",\"read_size\":");
    out.Int(sector->readSize);
    out.Text(",\"held_size\":");
    // This is the size VisitPair got from its read, the same length the digest covers, not the
    // sector's own heldSize field.
    out.Int(size);
    out.Text(",\"data_offset\":");
    out.Int(sector->dataOffset);
    out.Text(",\"sha256\":\"");
    out.Text(digest);
    out.Text("\"}");
}

void TellPair(Diff& d, const SectorPair& pair, PairClass kind, const std::string& words, int sizeA,
              int sizeB) {
    OutBuffer& out = d.out;
    const SectorId& id = pair.a != nullptr ? pair.a->id : pair.b->id;
    if (!d.json) {
        out.Text("image ");
        out.Int(d.image);
        out.Text(" track ");
        out.Int(pair.track);
        out.Text(": ");
        const int fields[] = {id.c, id.h, id.r, id.n};
        for (int i = 0; i < 4; ++i) {
            if (i > 0) out.Char(',');
            out.Int(fields[i]);
        }
        out.Text(": ");
        out.Text(words.c_str());
        out.Char('\n');
        return;
    }
    out.Text("{\"image\":");
    out.Int(d.image);
    out.Text(",\"track\":");
    out.Int(pair.track);
    out.Text(",\"c\":");
    out.Int(id.c);
    out.Text(",\"h\":");
    out.Int(id.h);
    out.Text(",\"r\":");
    out.Int(id.r);
    out.Text(",\"n\":");
    out.Int(id.n);
    out.Text(",\"class\":\"");
    out.Text(kClassCodes[kind]);
    out.Text("\",\"text\":");
    WriteJsonString(out, words.c_str());
    out.Text(",\"a\":");
    JsonSide(out, pair.a, d.bytesA, sizeA);
    out.Text(",\"b\":");
    JsonSide(out, pair.b, d.bytesB, sizeB);
    out.Text("}\n");
}

void VisitPair(const SectorPair& pair, void* context) {
    Diff& d = *static_cast<Diff*>(context);
    int sizeA = pair.a != nullptr ? d.a.ReadSectorData(*pair.a, d.bytesA, 0xFFFF) : 0;
    int sizeB = pair.b != nullptr ? d.b.ReadSectorData(*pair.b, d.bytesB, 0xFFFF) : 0;
    const bool same = pair.a != nullptr && pair.b != nullptr && sizeA == sizeB &&
                      std::memcmp(d.bytesA, d.bytesB, static_cast<std::size_t>(sizeA)) == 0;
    std::string words;
    PairClass kind = Classify(pair, same, &words);
    ++d.counts[kind];
    d.dataDiffers = d.dataDiffers || !same;
    if (kind != kEqual) TellPair(d, pair, kind, words, sizeA, sizeB);
}

// A difference of the image headers: the values, and in JSON the line's
// words too, so that a reader of either shows the same.
void HeaderLine(Diff& d, const char* field, const std::string& a, const std::string& b,
                const std::string& words) {
    OutBuffer& out = d.out;
    if (d.json) {
        out.Text("{\"image\":");
        out.Int(d.image);
        out.Text(",\"field\":\"");
        out.Text(field);
        out.Text("\",\"a\":");
        WriteJsonString(out, a.c_str());
        out.Text(",\"b\":");
        WriteJsonString(out, b.c_str());
        out.Text(",\"text\":");
        WriteJsonString(out, words.c_str());
        out.Text("}\n");
        return;
    }
    out.Text("image ");
    out.Int(d.image);
    out.Text(": ");
    out.Text(words.c_str());
    out.Char('\n');
}

std::string Hex2(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// For JSON the quotes are left out, because HeaderLine passes the value to WriteJsonString, and
// quotes added here would become part of the string.
std::string QuotedName(const char* name, bool json) {
    char printable[kPrintableNameSize];
    PrintableName(name, printable);
    return json ? std::string(printable) : "\"" + std::string(printable) + "\"";
}

void CompareHeaders(Diff& d) {
    const bool json = d.json;
    const auto differ = [&d](const char* field, const std::string& a, const std::string& b,
                             const std::string& shownA, const std::string& shownB) {
        HeaderLine(d, field, a, b, std::string(field) + " " + shownA + " vs " + shownB);
    };
    if (std::strcmp(d.a.GetDiskName(), d.b.GetDiskName()) != 0) {
        differ("name", QuotedName(d.a.GetDiskName(), json), QuotedName(d.b.GetDiskName(), json),
               QuotedName(d.a.GetDiskName(), false), QuotedName(d.b.GetDiskName(), false));
    }
    if (d.a.GetWriteProtect() != d.b.GetWriteProtect()) {
        const std::string a = Hex2(d.a.GetWriteProtect());
        const std::string b = Hex2(d.b.GetWriteProtect());
        differ("write protect", a, b, a, b);
    }
    if (d.a.GetMediaType() != d.b.GetMediaType()) {
        const std::string a = Hex2(d.a.GetMediaType());
        const std::string b = Hex2(d.b.GetMediaType());
        differ("media", a, b, a, b);
    }
}

void OnlyIn(Diff& d, const char* side) {
    OutBuffer& out = d.out;
    out.Text(d.json ? "{\"image\":" : "image ");
    out.Int(d.image);
    out.Text(d.json ? ",\"only_in\":\"" : ": only in ");
    out.Text(side);
    if (d.json) {
        out.Text("\",\"text\":\"only in ");
        out.Text(side);
        out.Text("\"}\n");
        return;
    }
    out.Char('\n');
}

void Summary(Diff& d, const char* pathA, const char* pathB, int imagesOnlyInOne) {
    OutBuffer& out = d.out;
    if (d.json) {
        out.Text("{\"summary\":{");
        for (int k = 0; k < kClassCount; ++k) {
            if (k > 0) out.Char(',');
            out.Char('"');
            out.Text(kClassCodes[k]);
            out.Text("\":");
            out.Int(d.counts[k]);
        }
        out.Text(",\"images_in_one\":");
        out.Int(imagesOnlyInOne);
        out.Text("},\"a\":");
        WriteJsonString(out, pathA);
        out.Text(",\"b\":");
        WriteJsonString(out, pathB);
        out.Text("}\n");
        return;
    }
    out.Text("summary:");
    for (int k = 0; k < kClassCount; ++k) {
        if (k == kNotRepairable && d.counts[k] == 0) continue;  // told only when it happens
        out.Text(k == 0 ? " " : ", ");
        out.Int(d.counts[k]);
        out.Char(' ');
        out.Text(kClassWords[k]);
    }
    if (imagesOnlyInOne > 0) {
        out.Text(", ");
        out.Int(imagesOnlyInOne);
        out.Text(imagesOnlyInOne == 1 ? " image in one file only" : " images in one file only");
    }
    out.Char('\n');
}

// Opens path, which must hold an image; false, with the message, otherwise.
bool OpenDump(D88Image& disk, const char* path) {
    errno = 0;
    if (!disk.Open(path)) {
        PrintCannotOpen(kProgramName, path, errno);
        return false;
    }
    if (TellOtherFormat(kProgramName, disk, path)) return false;
    if (disk.GetImageCount() > 0) return true;
    Note note{NoteKind::kTooShort, disk.GetFileLength(), 0, 0};
    char text[128];
    FormatNote(note, text, sizeof text);
    std::fprintf(stderr, "%s: %s: %s\n", kProgramName, ForConsole(path).c_str(), text);
    return false;
}

// Whether disk's file holds more images than are compared, with the note
// d88ls gives it: what is compared cannot say that the files match.
bool ComparedInPart(D88Image& disk, const char* path) {
    if (!HoldsMoreImages(disk)) return false;
    Note note{NoteKind::kMoreImages, kMaxImages, 0, 0};
    char text[128];
    FormatNote(note, text, sizeof text);
    std::fprintf(stderr, "%s: %s: %s\n", kProgramName, ForConsole(path).c_str(), text);
    return true;
}

// Whether a read of disk's file failed, with the message.
bool ReadFailed(const D88Image& disk, const char* path) {
    if (disk.GetReadError() == 0) return false;
    PrintCannotRead(kProgramName, path, disk.GetReadError());
    return true;
}

}  // namespace

int RunD88Diff(int argc, char* argv[]) {
    // A run's readers and buffers: nothing of one run outlives it.
    const auto run = std::unique_ptr<Diff>(new Diff);
    Diff& d = *run;
    const Option known[] = {{"--json", nullptr, &d.json}};
    const CommandLine line = {kProgramName, "[--json] A B", kHelp, 2, known, 1};
    int first = 0;
    const int early = ParseCommandLine(line, argc, argv, &first);
    if (early != kRunCommand) return early;
    if (argc - first != 2) return UsageError(line, argc, argv);
    const char* pathA = argv[first];
    const char* pathB = argv[first + 1];
    if (!OpenDump(d.a, pathA) || !OpenDump(d.b, pathB)) return 2;
    const bool inPartA = ComparedInPart(d.a, pathA);
    const bool inPart = ComparedInPart(d.b, pathB) || inPartA;

    OutBuffer& out = d.out;
    out.Reset(stdout);
    if (!d.json) {
        out.Text("A: ");
        out.Text(ForConsole(pathA).c_str());
        out.Text("\nB: ");
        out.Text(ForConsole(pathB).c_str());
        out.Char('\n');
    }
    const int countA = d.a.GetImageCount();
    const int countB = d.b.GetImageCount();
    int onlyInOne = 0;
    for (int k = 0; k < (countA > countB ? countA : countB); ++k) {
        d.image = k;
        if (k >= countA || k >= countB) {
            OnlyIn(d, k >= countA ? "B" : "A");
            ++onlyInOne;
            continue;
        }
        d.a.SelectImage(k);
        d.b.SelectImage(k);
        CompareHeaders(d);
        PairSectors(d.a, d.b, VisitPair, &d);
    }
    if (ReadFailed(d.a, pathA) || ReadFailed(d.b, pathB)) {
        out.Reset(stdout);  // what was gathered since the failure is not what the files hold
        return 2;
    }
    Summary(d, pathA, pathB, onlyInOne);
    d.a.Open(nullptr);
    d.b.Open(nullptr);
    if (!out.Flush()) {
        PrintStdoutFailure(kProgramName);
        return 2;
    }
    if (inPart) return 2;
    // The exit status says whether the sectors' bytes match, not their headers.
    return onlyInOne > 0 || d.dataDiffers ? 1 : 0;
}
