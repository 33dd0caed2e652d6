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
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "commands/options.h"
#include "disk/d88_image.h"
#include "files/file_replace.h"
#include "files/patched_copy.h"
#include "model/copy_guard.h"
#include "model/disk_listing.h"
#include "model/dump_pairs.h"
#include "model/repair_rule.h"
#include "platform/platform.h"
#include "words/copy_messages.h"
#include "words/messages.h"
#include "words/repair_words.h"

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

// One run's readers, listings and buffers: nothing of a run outlives it.
struct Merge {
    D88Image base;
    D88Image others[kMaxOthers];
    SectorInfo baseSectors[kMaxListedSectors];
    // The walks of BASE, judged against the merge's plan: what no
    // repair may write over.
    DiskWalks baseWalks;
    SectorInfo otherSectors[kMaxOthers][kMaxListedSectors];
    int otherCounts[kMaxOthers] = {};
    unsigned char baseData[0x10000];
    unsigned char otherData[0x10000];
    unsigned char secondData[0x10000];
    // The copy made as BASE is walked, or null.
    StreamedCopy* copy = nullptr;
    // BASE's bytes laid back over repairs given up: they outlive the copy's
    // patches.
    std::deque<std::vector<unsigned char>> restored;
};
const unsigned char kZero = 0;

// The patches that the touches from first on write.
void AddPatches(const std::vector<Touch>& touches, std::size_t first,
                std::vector<FilePatch>* patches) {
    for (std::size_t i = first; i < touches.size(); ++i) {
        const Touch& touch = touches[i];
        if (touch.outcome != kRepaired) continue;
        patches->push_back(
            FilePatch{touch.offset, touch.bytes.data(), static_cast<int>(touch.bytes.size())});
        if (touch.clearStatus) {
            std::int64_t status = touch.offset - kSectorHeaderSize + kSectorStatusOffset;
            patches->push_back(FilePatch{status, &kZero, 1});
        }
    }
}

// Lays the repairs of a track over the copy, wherever in BASE they lie.
void FeedCopy(Merge& m, const std::vector<Touch>& touches, std::size_t first) {
    if (m.copy == nullptr) return;
    std::vector<FilePatch> patches;
    AddPatches(touches, first, &patches);
    for (const FilePatch& patch : patches)
        m.copy->AddPatch(patch);
}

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

bool OpenDump(D88Image& disk, const char* path, ImageIndexing indexing = ImageIndexing::kWhole) {
    errno = 0;
    if (!disk.Open(path, indexing)) {
        PrintCannotOpen(kProgramName, path, errno);
        return false;
    }
    // Another format's bytes read as a D88 image would be repaired, or
    // repair, as guesses.
    return !TellOtherFormat(kProgramName, disk, path);
}

// Whether a read of disk's file failed, with the message.
bool ReadFailed(const D88Image& disk, const char* path) {
    if (disk.GetReadError() == 0) return false;
    PrintCannotRead(kProgramName, path, disk.GetReadError());
    return true;
}

// A BASE with more images than the index holds is refused: the suspect
// sectors of the images past them would get no line.
bool RefuseMoreImages(D88Image& disk, const char* path) {
    if (!HoldsMoreImages(disk)) return false;
    Note note{NoteKind::kMoreImages, kMaxImages, 0, 0};
    char text[128];
    FormatNote(note, text, sizeof text);
    std::fprintf(stderr, "%s: %s: %s; nothing is written\n", kProgramName, ForConsole(path).c_str(),
                 text);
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

Touch Unresolved(int image, int track, const SectorInfo& base, const std::string& why) {
    return MakeTouch(kUnresolved, image, track, base, ": " + why);
}

// touch, now contested, with the words that follow its place.
void Contest(Touch* touch, const std::string& why) {
    touch->outcome = kContested;
    touch->line = std::string(kOutcomeWords[kContested]) + " " + touch->where + ": " + why;
    touch->bytes.clear();
    touch->clearStatus = false;
}

// A good sector of BASE: kept, but contested when an OTHER's good copy
// holds other bytes.
void CompareGoodSector(Merge& m, const Options& options, int image, int track, int i,
                       std::vector<Touch>* touches) {
    const SectorInfo& base = m.baseSectors[i];
    const int copy = CopyIndex(m.baseSectors, i);
    const int baseSize = m.base.ReadSectorData(base, m.baseData, 0xFFFF);
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        int j = FindCopy(m.otherSectors[o], m.otherCounts[o], base.id, copy);
        if (j < 0 || !m.otherSectors[o][j].verdict.good) continue;
        int size = m.others[o].ReadSectorData(m.otherSectors[o][j], m.otherData, 0xFFFF);
        if (size == baseSize &&
            std::memcmp(m.baseData, m.otherData, static_cast<std::size_t>(size)) == 0)
            continue;
        touches->push_back(MakeTouch(
            kContested, image, track, base,
            ": " + ForConsole(options.others[o]) + " holds other good data; BASE's kept"));
        return;
    }
}

// A suspect sector of BASE: repaired from the first OTHER whose copy the
// pair's rule repairs it from, unless another such OTHER holds other bytes.
void RepairSector(Merge& m, const Options& options, int image, int track, int i,
                  std::vector<Touch>* touches) {
    const SectorInfo& base = m.baseSectors[i];
    const Repair own = JudgeRepairOf(base);
    if (own != Repair::kRepairs) {
        touches->push_back(Unresolved(image, track, base, WhyNotRepaired(own)));
        return;
    }
    const int copy = CopyIndex(m.baseSectors, i);
    int chosen = -1;
    int chosenSize = 0;
    int otherKind = -1;  // the first OTHER whose good copy cannot repair BASE's
    Repair otherRepair = Repair::kRepairs;
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        int j = FindCopy(m.otherSectors[o], m.otherCounts[o], base.id, copy);
        if (j < 0) continue;
        const SectorInfo& other = m.otherSectors[o][j];
        const PairRepair judged = JudgePair(&base, &other);
        if (judged.suspect != &base) continue;  // no good copy
        if (judged.repair != Repair::kRepairs) {
            if (otherKind < 0) {
                otherKind = static_cast<int>(o);
                otherRepair = judged.repair;
            }
            continue;
        }
        unsigned char* into = chosen < 0 ? m.otherData : m.secondData;
        int size = m.others[o].ReadSectorData(other, into, 0xFFFF);
        if (chosen < 0) {
            chosen = static_cast<int>(o);
            chosenSize = size;
        } else if (size != chosenSize ||
                   std::memcmp(m.otherData, m.secondData, static_cast<std::size_t>(size)) != 0) {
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
        touch.bytes.assign(m.otherData, m.otherData + chosenSize);
        touch.clearStatus = base.status != 0;
        touches->push_back(touch);
        return;
    }
    if (otherKind < 0) {
        touches->push_back(Unresolved(image, track, base, "no good copy"));
        return;
    }
    touches->push_back(Unresolved(image, track, base,
                                  std::string(WhyNotRepaired(otherRepair)) + " (" +
                                      ForConsole(options.others[otherKind]) + ")"));
}

void MergeImage(Merge& m, const Options& options, int image, std::vector<Touch>* touches) {
    if (!m.base.SelectImage(image)) return;
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        bool has = image < m.others[o].GetImageCount() && m.others[o].SelectImage(image);
        if (!has) m.others[o].SelectImage(-1);  // nothing to pair with
    }
    for (int track = 0; track < kMaxTracks; ++track) {
        const int count = ListDumpTrack(m.base, track, m.baseSectors);
        if (count == 0) continue;
        const std::size_t first = touches->size();
        for (std::size_t o = 0; o < options.others.size(); ++o)
            m.otherCounts[o] = ListDumpTrack(m.others[o], track, m.otherSectors[o]);
        for (int i = 0; i < count; ++i) {
            if (m.baseSectors[i].verdict.good) {
                CompareGoodSector(m, options, image, track, i, touches);
            } else {
                RepairSector(m, options, image, track, i, touches);
            }
        }
        FeedCopy(m, *touches, first);
    }
}

// Whether the touches of one sector of BASE, from first to end of order,
// disagree: two repairs with other bytes, or a repair beside a contest.
bool Disagree(const std::vector<Touch>& touches, const std::vector<std::size_t>& order,
              std::size_t first, std::size_t end) {
    const Touch* repair = nullptr;
    bool contested = false;
    bool differ = false;
    for (std::size_t k = first; k < end; ++k) {
        const Touch& touch = touches[order[k]];
        contested = contested || touch.outcome == kContested;
        if (touch.outcome != kRepaired) continue;
        differ = differ || (repair != nullptr && repair->bytes != touch.bytes);
        repair = &touch;
    }
    return repair != nullptr && (contested || differ);
}

// One sector of BASE that the walks of two tracks reach (table entries that
// share its bytes) takes one copy or none: where its walks disagree, each
// repair of it is contested, and BASE's kept. Returns the repairs given up,
// as they were planned.
std::vector<PlannedSector> ContestSharedSectors(std::vector<Touch>* touches) {
    std::vector<std::size_t> order(touches->size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [touches](std::size_t x, std::size_t y) {
        return (*touches)[x].offset < (*touches)[y].offset;
    });
    std::vector<PlannedSector> givenUp;
    for (std::size_t first = 0, end = 0; first < order.size(); first = end) {
        const std::int64_t offset = (*touches)[order[first]].offset;
        while (end < order.size() && (*touches)[order[end]].offset == offset)
            ++end;
        if (!Disagree(*touches, order, first, end)) continue;
        for (std::size_t k = first; k < end; ++k) {
            Touch& touch = (*touches)[order[k]];
            const Touch& other = (*touches)[order[k == first ? first + 1 : first]];
            if (touch.outcome != kRepaired) continue;
            givenUp.push_back(PlannedSector{touch.offset, static_cast<int>(touch.bytes.size()),
                                            touch.clearStatus});
            Contest(&touch, SharedSectorWords(other.where));
        }
    }
    return givenUp;
}

// Repairs given up after the walk laid them over the copy: BASE's own bytes
// are laid over them again (a later patch wins), read from BASE.
void RestoreContested(Merge& m, const std::vector<PlannedSector>& givenUp) {
    if (m.copy == nullptr) return;
    for (const PlannedSector& sector : givenUp) {
        const auto restore = [&](std::int64_t offset, int size) {
            m.restored.emplace_back(static_cast<std::size_t>(size));
            std::vector<unsigned char>& bytes = m.restored.back();
            if (m.base.ReadFileBytes(offset, bytes.data(), size) != size) return;
            m.copy->AddPatch(FilePatch{offset, bytes.data(), size});
        };
        restore(sector.dataOffset, sector.size);
        if (sector.clearsStatus)
            restore(sector.dataOffset - kSectorHeaderSize + kSectorStatusOffset, 1);
    }
}

// The sectors the repairs write.
std::vector<PlannedSector> Planned(const std::vector<Touch>& touches) {
    std::vector<PlannedSector> planned;
    for (const Touch& touch : touches) {
        if (touch.outcome == kRepaired) {
            planned.push_back(PlannedSector{touch.offset, static_cast<int>(touch.bytes.size()),
                                            touch.clearStatus});
        }
    }
    return planned;
}

// A repair whose bytes would lie over a header that some track's walk
// reads is refused before anything is said.
bool RefuseChangedWalk(const Merge& m, const std::vector<Touch>& touches) {
    WalkChange change;
    if (!m.baseWalks.Changed(&change)) return false;
    for (const Touch& touch : touches) {
        if (touch.outcome != kRepaired || touch.offset != change.dataOffset) continue;
        PrintWalkChange(kProgramName, "repairing " + touch.where, change);
        break;  // a sector two walks reach is named once
    }
    return true;
}

struct CheckContext {
    const std::vector<Touch>* touches;
    bool printFailed;
    int printError;  // errno of the failed print: discarding the copy resets errno
};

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

// Once the copy is known to keep BASE's walks, differing only in the
// repaired sectors, the lines go out, before the copy replaces OUT: a failed
// standard output leaves OUT as it was.
bool CheckCopy(const char* /*path*/, void* context, ReadErrors* /*errors*/) {
    auto* check = static_cast<CheckContext*>(context);
    if (!PrintPlan(*check->touches)) {
        check->printFailed = true;
        check->printError = errno;
        return false;
    }
    return true;
}

// Returns the exit status of the write of the copy made as BASE was walked,
// which for 0 the caller's plan decides.
int Write(const Options& options, Merge& m, CopySession* session,
          const std::vector<Touch>& touches) {
    CheckContext context{&touches, false, 0};
    const CopyResult result = FinishKeepingWalks(m.copy, m.baseWalks, CheckCopy, &context);
    if (context.printFailed) {
        errno = context.printError;
        PrintStdoutFailure(kProgramName);
        return 1;
    }
    return ReportCopyResult(kProgramName, result, *session, options.base, options.out);
}

}  // namespace

int RunD88Merge(int argc, char* argv[]) {
    Options options;
    const int early = ParseOptions(argc, argv, &options);
    if (early != kRunCommand) return early;

    // OUT is locked before BASE is first read, as d88put does.
    CopySession session;
    CopyResult begun = BeginCopy(kProgramName, options.base, options.out, options.dryRun, &session);
    if (begun.failure != CopyFailure::kNone)
        return ReportCopyResult(kProgramName, begun, session, options.base, options.out);
    const auto run = std::unique_ptr<Merge>(new Merge);
    Merge& m = *run;
    // BASE's images are indexed as the merge reaches them: a cold BASE is
    // read front to back.
    if (!OpenDump(m.base, options.base, ImageIndexing::kAsReached)) return 1;
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        if (!OpenOther(m.others[o], options.others[o])) return 1;
        // Read as BASE is: kept by what OUT's lock removes, and the same file
        // at the end.
        const CopyResult watched = WatchInput(&session, options.others[o]);
        if (watched.failure != CopyFailure::kNone)
            return ReportCopyResult(kProgramName, watched, session, options.others[o], options.out);
    }
    std::vector<Touch> touches;
    // The copy is made from BASE as the merge walks it.
    StreamedCopy copy;
    CopyResult started{CopyFailure::kNone, 0, Kept{}};
    if (!options.dryRun) {
        started = copy.Start(&session);
        if (started.failure == CopyFailure::kNone) {
            m.copy = &copy;
            m.base.SetReadTap(CopyTap(&copy));
        }
    }
    for (int image = 0; m.base.HasImage(image); ++image)
        MergeImage(m, options, image, &touches);
    // BASE's index is whole only once the walk has reached every image.
    if (RefuseMoreImages(m.base, options.base)) return 1;
    RestoreContested(m, ContestSharedSectors(&touches));
    // A failed read first: what it did not give looks like no sector.
    if (ReadFailed(m.base, options.base)) return 1;
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        if (ReadFailed(m.others[o], options.others[o])) return 1;
    }
    m.base.SetReadTap(ReadTap{nullptr, nullptr});
    // The plan is whole only now: BASE is walked again, each track judged
    // against it as the walk reads it, and none held.
    m.baseWalks = DiskWalks(Planned(touches));
    WalkDisk(m.base, &m.baseWalks);
    if (ReadFailed(m.base, options.base)) return 1;
    if (RefuseChangedWalk(m, touches)) return 1;
    m.base.Open(nullptr);
    for (std::size_t o = 0; o < options.others.size(); ++o) {
        m.others[o].Open(nullptr);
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
    if (options.dryRun || (SameFile(session.inputFacts, session.existing) && repaired == 0)) {
        if (PrintPlan(touches)) return status;
        PrintStdoutFailure(kProgramName);
        return 1;
    }
    if (started.failure != CopyFailure::kNone)
        return ReportCopyResult(kProgramName, started, session, options.base, options.out);
    const int written = Write(options, m, &session, touches);
    return written != 0 ? written : status;
}
