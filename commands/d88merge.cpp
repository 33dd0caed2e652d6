// d88merge [--dry-run] -o OUT BASE OTHER...: OUT is BASE, except that each
// suspect sector of BASE whose good copy an OTHER holds (the same image,
// track and copy of its ID, status 0, read in full, the same data_size)
// takes that copy's bytes and a status of 0. A good sector of BASE is never
// replaced, and the layout never changes.
#include "commands/d88merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/options.h"
#include "disk/d88_image.h"
#include "disk/file_replace.h"
#include "disk/patched_copy.h"
#include "model/disk_listing.h"
#include "model/dump_pairs.h"
#include "platform/platform.h"
#include "words/copy_messages.h"
#include "words/messages.h"

namespace {

const char kProgramName[] = "d88merge";
constexpr int kMaxOthers = 16;

const char kHelp[] =
    "Writes OUT: BASE, except that each suspect sector of BASE (a bad status,\n"
    "or fewer bytes than its size code) whose good copy an OTHER holds, in the\n"
    "order given, takes that copy's bytes and a status of 0. A good sector of\n"
    "BASE is never replaced; no size, offset or other header byte changes.\n"
    "\n"
    "  -o OUT     the file to write; it may be BASE itself\n"
    "  --dry-run  say what would be done, write nothing\n"
    "  --help     this text\n"
    "  --version  the version\n";

enum Outcome { kRepaired, kUnresolved, kContested, kOutcomeCount };

// A sector of BASE that the merge changes or tells of.
struct Touch {
    std::int64_t offset;  // of BASE's data: lines come in file order
    Outcome outcome;
    std::string where;  // "image 0 track 9: 4,1,2,3"
    std::string line;
    std::vector<unsigned char> bytes;  // the good copy's, when repaired
    bool clearStatus;
};

D88Image g_base;
D88Image g_others[kMaxOthers];
// Readers of the sectors' data, beside those that walk the tracks: each
// reads its file front to back, so neither makes the other seek.
D88Image g_baseBytes;
D88Image g_otherBytes[kMaxOthers];
SectorInfo g_baseSectors[kMaxListedSectors];
SectorInfo g_otherSectors[kMaxOthers][kMaxListedSectors];
int g_otherCounts[kMaxOthers];
unsigned char g_baseData[0x10000];
unsigned char g_otherData[0x10000];
unsigned char g_secondData[0x10000];
const unsigned char kZero = 0;

struct Options {
    const char* out = nullptr;
    const char* base = nullptr;
    std::vector<const char*> others;
    bool dryRun = false;
};

// Returns kRunCommand when the options are sound, else the exit code.
int ParseOptions(int argc, char* argv[], Options* options) {
    const Option known[] = {{"-o", &options->out, nullptr},
                            {"--dry-run", nullptr, &options->dryRun}};
    const CommandLine line = {kProgramName, "[--dry-run] -o OUT BASE OTHER...", kHelp, 1, known, 2};
    int i = 0;
    const int early = ParseCommandLine(line, argc, argv, &i);
    if (early != kRunCommand) return early;
    if (argc - i < 2 || options->out == nullptr) return UsageError(line, argc, argv);
    options->base = argv[i];
    for (++i; i < argc; ++i)
        options->others.push_back(argv[i]);
    if (options->others.size() > kMaxOthers) {
        std::fprintf(stderr, "%s: at most %d other dumps\n", kProgramName, kMaxOthers);
        return 1;
    }
    return kRunCommand;
}

bool OpenDump(D88Image& disk, const char* path) {
    errno = 0;
    if (disk.Open(path)) return true;
    PrintCannotOpen(kProgramName, path, errno);
    return false;
}

// Whether a read of disk's file failed, with the message.
bool ReadFailed(const D88Image& disk, const char* path) {
    if (disk.GetReadError() == 0) return false;
    PrintCannotRead(kProgramName, path, disk.GetReadError());
    return true;
}

// An OTHER must hold a disk image: repairs from anything else would be
// guesses.
bool OpenOther(D88Image& disk, const char* path) {
    if (!OpenDump(disk, path)) return false;
    const bool plausible = HoldsPlausibleImage(disk);
    if (ReadFailed(disk, path)) return false;
    if (plausible) return true;
    PrintCannotOpen(kProgramName, path, 0, "no D88 disk image in it");
    return false;
}

const char* const kOutcomeWords[kOutcomeCount] = {"repaired", "unresolved", "contested"};

// The line "OUTCOME image I track T: C,H,R,N" and then tail.
Touch MakeTouch(Outcome outcome, int image, int track, const SectorInfo& sector,
                const std::string& tail) {
    char where[80];
    std::snprintf(where, sizeof where, "image %d track %d: %d,%d,%d,%d", image, track, sector.id.c,
                  sector.id.h, sector.id.r, sector.id.n);
    return Touch{sector.dataOffset,
                 outcome,
                 where,
                 std::string(kOutcomeWords[outcome]) + " " + where + tail,
                 {},
                 false};
}

// A copy that can stand in for base: one the reader judges good, of base's
// kind (its size code is in the ID they share).
bool IsRepairFor(const SectorInfo& base, const SectorInfo& copy) {
    return copy.verdict.good && copy.dataSize == base.dataSize &&
           copy.deletedMark == base.deletedMark && copy.density == base.density &&
           copy.verdict.deletedData == base.verdict.deletedData;
}

Touch Unresolved(int image, int track, const SectorInfo& base, const std::string& why) {
    return MakeTouch(kUnresolved, image, track, base, ": " + why);
}

// A good sector of BASE: kept, but contested when an OTHER's good copy
// holds other bytes.
void CompareGoodSector(const Options& options, int image, int track, int i,
                       std::vector<Touch>* touches) {
    const SectorInfo& base = g_baseSectors[i];
    const int copy = CopyIndex(g_baseSectors, i);
    const int baseSize = g_baseBytes.ReadSectorData(base, g_baseData, 0xFFFF);
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        int j = FindCopy(g_otherSectors[o], g_otherCounts[o], base.id, copy);
        if (j < 0 || !g_otherSectors[o][j].verdict.good) continue;
        int size = g_otherBytes[o].ReadSectorData(g_otherSectors[o][j], g_otherData, 0xFFFF);
        if (size == baseSize &&
            std::memcmp(g_baseData, g_otherData, static_cast<std::size_t>(size)) == 0)
            continue;
        touches->push_back(MakeTouch(
            kContested, image, track, base,
            ": " + ForConsole(options.others[o]) + " holds other good data; BASE's kept"));
        return;
    }
}

// A suspect sector of BASE: repaired from the first OTHER that holds a good
// copy of its kind, unless another OTHER's good copy holds other bytes.
void RepairSector(const Options& options, int image, int track, int i,
                  std::vector<Touch>* touches) {
    const SectorInfo& base = g_baseSectors[i];
    if (base.verdict.deletedData) {
        touches->push_back(Unresolved(image, track, base, "a deleted-data sector is not repaired"));
        return;
    }
    if (base.heldSize != base.dataSize) {
        // A repair would make the file longer: a change of layout.
        touches->push_back(
            Unresolved(image, track, base, "the end of the file cuts BASE's copy short"));
        return;
    }
    const int copy = CopyIndex(g_baseSectors, i);
    int chosen = -1;
    int chosenSize = 0;
    int otherKind = -1;  // an OTHER whose good copy is of another kind
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        int j = FindCopy(g_otherSectors[o], g_otherCounts[o], base.id, copy);
        if (j < 0 || !g_otherSectors[o][j].verdict.good) continue;
        const SectorInfo& good = g_otherSectors[o][j];
        if (!IsRepairFor(base, good)) {
            if (otherKind < 0) otherKind = static_cast<int>(o);
            continue;
        }
        unsigned char* into = chosen < 0 ? g_otherData : g_secondData;
        int size = g_otherBytes[o].ReadSectorData(good, into, 0xFFFF);
        if (chosen < 0) {
            chosen = static_cast<int>(o);
            chosenSize = size;
        } else if (size != chosenSize ||
                   std::memcmp(g_otherData, g_secondData, static_cast<std::size_t>(size)) != 0) {
            touches->push_back(MakeTouch(kContested, image, track, base,
                                         ": " + ForConsole(options.others[chosen]) + " and " +
                                             ForConsole(options.others[o]) +
                                             " hold other good data; BASE's kept"));
            return;
        }
    }
    if (chosen >= 0) {
        Touch touch =
            MakeTouch(kRepaired, image, track, base, " from " + ForConsole(options.others[chosen]));
        touch.bytes.assign(g_otherData, g_otherData + chosenSize);
        touch.clearStatus = base.status != 0;
        touches->push_back(touch);
        return;
    }
    if (otherKind < 0) {
        touches->push_back(Unresolved(image, track, base, "no good copy"));
        return;
    }
    const SectorInfo& other = g_otherSectors[otherKind][FindCopy(
        g_otherSectors[otherKind], g_otherCounts[otherKind], base.id, copy)];
    const char* what =
        other.dataSize != base.dataSize ? "another size" : "another deleted mark or density";
    touches->push_back(
        Unresolved(image, track, base,
                   "the good copy in " + ForConsole(options.others[otherKind]) + " has " + what));
}

// Where each header of BASE's walks lies, and whose walk it is.
struct WalkedHeader {
    std::int64_t offset;
    int track;  // cppcheck-suppress unusedStructMember
};

void MergeImage(const Options& options, int image, std::vector<Touch>* touches,
                std::vector<WalkedHeader>* headers) {
    if (!g_base.SelectImage(image)) return;
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        bool has = image < g_others[o].GetImageCount() && g_others[o].SelectImage(image);
        if (!has) g_others[o].SelectImage(-1);  // nothing to pair with
    }
    for (int track = 0; track < kMaxTracks; ++track) {
        const int count = ListDumpTrack(g_base, track, g_baseSectors);
        if (count == 0) continue;
        for (std::size_t o = 0; o < options.others.size(); ++o)
            g_otherCounts[o] = ListDumpTrack(g_others[o], track, g_otherSectors[o]);
        for (int i = 0; i < count; ++i) {
            headers->push_back(
                WalkedHeader{g_baseSectors[i].dataOffset - kSectorHeaderSize, track});
            if (g_baseSectors[i].verdict.good) {
                CompareGoodSector(options, image, track, i, touches);
            } else {
                RepairSector(options, image, track, i, touches);
            }
        }
    }
}

// The first walk of the image whose headers a repair's new data would
// overwrite: a table entry that points into a sector's data. -1 for none.
int WalkChangedBy(const Touch& touch, const std::vector<WalkedHeader>& headers) {
    const std::int64_t end = touch.offset + static_cast<std::int64_t>(touch.bytes.size());
    auto overlaps = [&](const WalkedHeader& header) {
        return header.offset < end && header.offset + kSectorHeaderSize > touch.offset;
    };
    auto found = std::find_if(headers.begin(), headers.end(), overlaps);
    return found != headers.end() ? found->track : -1;
}

struct CheckContext {
    const char* base;
    FileFacts facts;
    const std::vector<Touch>* touches;
    bool changed;
    bool repairsOnly;
    bool printFailed;
};

D88Image g_copy;
D88Image g_copyBytes;

// Every line of the plan and its summary, flushed; false when standard
// output fails.
bool PrintPlan(const std::vector<Touch>& touches) {
    int counts[kOutcomeCount] = {};
    for (const Touch& touch : touches) {
        std::printf("%s\n", touch.line.c_str());
        ++counts[touch.outcome];
    }
    std::printf("summary: %d repaired, %d unresolved, %d contested\n", counts[kRepaired],
                counts[kUnresolved], counts[kContested]);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

// A pair of BASE and the copy is the same sector, or a repair of a suspect
// one: a repair that changed another track's walk (a table entry that points
// into a sector's data) would show here.
void CheckPair(const SectorPair& pair, void* context) {
    auto* check = static_cast<CheckContext*>(context);
    if (pair.a == nullptr || pair.b == nullptr) {
        check->repairsOnly = false;
        return;
    }
    const SectorInfo& base = *pair.a;
    const SectorInfo& copy = *pair.b;
    int sizeBase = g_baseBytes.ReadSectorData(base, g_baseData, 0xFFFF);
    int sizeCopy = g_copyBytes.ReadSectorData(copy, g_otherData, 0xFFFF);
    bool layout = base.dataSize == copy.dataSize && base.dataOffset == copy.dataOffset &&
                  base.deletedMark == copy.deletedMark && base.density == copy.density &&
                  sizeBase == sizeCopy;
    bool same = layout && base.status == copy.status &&
                std::memcmp(g_baseData, g_otherData, static_cast<std::size_t>(sizeBase)) == 0;
    if (!same && !(layout && !base.verdict.good && copy.verdict.good)) check->repairsOnly = false;
}

// BASE is still the file that was read, and the copy differs from it only in
// repaired sectors.
bool CheckCopy(const char* path, void* context) {
    auto* check = static_cast<CheckContext*>(context);
    FileFacts now;
    check->changed = !GetFileFacts(check->base, &now) || now.size != check->facts.size ||
                     now.modified != check->facts.modified;
    if (check->changed) return false;
    check->repairsOnly = g_base.Open(check->base) && g_copy.Open(path) &&
                         g_baseBytes.Open(check->base) && g_copyBytes.Open(path) &&
                         g_base.GetImageCount() == g_copy.GetImageCount();
    for (int k = 0; check->repairsOnly && k < g_base.GetImageCount(); ++k) {
        bool selected = g_base.SelectImage(k);
        if (selected != g_copy.SelectImage(k)) check->repairsOnly = false;
        if (selected) PairSectors(g_base, g_copy, CheckPair, check);
    }
    g_base.Open(nullptr);
    g_copy.Open(nullptr);
    g_baseBytes.Open(nullptr);
    g_copyBytes.Open(nullptr);
    // The lines go out only for a copy that will replace OUT, and before it
    // does: a failed standard output leaves OUT as it was.
    if (check->repairsOnly && !PrintPlan(*check->touches)) {
        check->printFailed = true;
        return false;
    }
    return check->repairsOnly;
}

int Write(const Options& options, const FileFacts& base, const std::vector<Touch>& touches) {
    std::vector<FilePatch> patches;
    for (const Touch& touch : touches) {
        if (touch.outcome != kRepaired) continue;
        patches.push_back(
            FilePatch{touch.offset, touch.bytes.data(), static_cast<int>(touch.bytes.size())});
        if (touch.clearStatus) {
            std::int64_t status = touch.offset - kSectorHeaderSize + kSectorStatusOffset;
            patches.push_back(FilePatch{status, &kZero, 1});
        }
    }
    CheckContext context{options.base, base, &touches, false, true, false};
    CopyResult result = WritePatchedCopy(options.base, options.out, patches.data(),
                                         static_cast<int>(patches.size()), CheckCopy, &context);
    if (context.printFailed) {
        PrintStdoutFailure(kProgramName);
        return 1;
    }
    return ReportCopyResult(kProgramName, result, options.base, options.out, context.changed);
}

}  // namespace

int RunD88Merge(int argc, char* argv[]) {
    Options options;
    const int early = ParseOptions(argc, argv, &options);
    if (early != kRunCommand) return early;

    FileFacts base;
    if (!GetFileFacts(options.base, &base) || !OpenDump(g_base, options.base) ||
        !OpenDump(g_baseBytes, options.base))
        return 1;
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        if (!OpenOther(g_others[o], options.others[o]) ||
            !OpenDump(g_otherBytes[o], options.others[o]))
            return 1;
    }
    FileFacts target;
    if (RefuseUnwritableOutput(kProgramName, options.out, &target)) return 1;

    std::vector<Touch> touches;
    for (int image = 0; image < g_base.GetImageCount(); ++image) {
        const std::size_t first = touches.size();
        std::vector<WalkedHeader> headers;
        MergeImage(options, image, &touches, &headers);
        for (std::size_t t = first; t < touches.size(); ++t) {
            if (touches[t].outcome != kRepaired) continue;
            const int walk = WalkChangedBy(touches[t], headers);
            if (walk < 0) continue;
            std::fprintf(stderr,
                         "%s: repairing %s would change the walk of track %d; nothing is "
                         "written\n",
                         kProgramName, touches[t].where.c_str(), walk);
            return 1;
        }
    }
    if (ReadFailed(g_base, options.base) || ReadFailed(g_baseBytes, options.base)) return 1;
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        if (ReadFailed(g_others[o], options.others[o]) ||
            ReadFailed(g_otherBytes[o], options.others[o]))
            return 1;
    }
    g_base.Open(nullptr);
    g_baseBytes.Open(nullptr);
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        g_others[o].Open(nullptr);
        g_otherBytes[o].Open(nullptr);
    }
    std::stable_sort(touches.begin(), touches.end(),
                     [](const Touch& x, const Touch& y) { return x.offset < y.offset; });

    int unresolved = 0;
    int repaired = 0;
    for (const Touch& touch : touches) {
        unresolved += touch.outcome == kRepaired ? 0 : 1;
        repaired += touch.outcome == kRepaired ? 1 : 0;
    }
    const int status = unresolved > 0 ? 2 : 0;
    bool inPlace = SameFile(base, target);
    if (options.dryRun || (inPlace && repaired == 0)) {
        if (PrintPlan(touches)) return status;
        PrintStdoutFailure(kProgramName);
        return 1;
    }
    return Write(options, base, touches) != 0 ? 1 : status;
}
