// d88put [-C DIR] [--clear-status] [--dry-run] -o OUT FILE: the inverse of
// d88cut. Each of PROG and MUS00 to MUS03 found in DIR goes back into the
// sectors d88cut reads it from, found the same way, in a copy of FILE
// written as OUT; nothing else of FILE changes.
#include "commands/d88put.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/options.h"
#include "disk/d88_image.h"
#include "files/file_open.h"
#include "files/file_replace.h"
#include "files/patched_copy.h"
#include "model/block_report.h"
#include "model/copy_guard.h"
#include "model/cut_blocks.h"
#include "platform/platform.h"
#include "words/copy_messages.h"
#include "words/messages.h"

namespace {

const char kProgramName[] = "d88put";
constexpr int kMaxBlocks = 8;
// The data of every sector of every block, and a status byte for each.
constexpr int kMaxPatches = 2 * kMaxBlocks * kMaxBlockSectors;

const char kHelp[] =
    "Puts the files PROG and MUS00 to MUS03 from DIR (default: the current\n"
    "folder) back into the sectors of FILE's first image that d88cut cuts them\n"
    "from, and writes the result as OUT; every other byte stays FILE's. A\n"
    "block with no file keeps the disk's bytes. OUT is replaced only once the\n"
    "new copy is written, synced and read back.\n"
    "\n"
    "  -C DIR          where the block files are\n"
    "  -o OUT          the file to write; it may be FILE itself\n"
    "  --clear-status  set the status byte of every sector written to 0\n"
    "  --dry-run       say what would be done, write nothing\n"
    "  --help          this text\n"
    "  --version       the version\n";

struct Options {
    const char* dir = ".";
    const char* out = nullptr;
    const char* file = nullptr;
    bool clearStatus = false;
    bool dryRun = false;
};

// One block: its file's bytes, and what reading it from the disk met.
struct BlockPut {
    CutBlock block;
    bool present;
    bool changed;
    std::vector<unsigned char> bytes;  // the block file's, as long as the block
    BlockReport report;
};

// One run's readers, blocks and plan: nothing of a run outlives it.
struct Put {
    D88Image source;
    D88Image copy;
    BlockPut blocks[kMaxBlocks];
    int blockCount = 0;
    // Filled before it is read: not cleared.
    std::unique_ptr<unsigned char[]> diskBytes{new unsigned char[kCutBufferSize]};
    FilePatch patches[kMaxPatches];
    BlockReport readBack;
    // Every walk of FILE, made once: the plan is checked against it, and the
    // copy's walks with it.
    DiskWalks walks;
    // The sectors the changed blocks write, and the block each belongs to.
    std::vector<PlannedSector> planned;
    std::vector<const char*> plannedBlock;
};
const unsigned char kZero = 0;

// Returns kRunCommand when the options are sound, else the exit code.
int ParseOptions(int argc, char* argv[], Options* options) {
    const Option known[] = {{"-C", &options->dir, nullptr},
                            {"-o", &options->out, nullptr},
                            {"--clear-status", nullptr, &options->clearStatus},
                            {"--dry-run", nullptr, &options->dryRun}};
    const CommandLine line = {
        kProgramName, "[-C DIR] [--clear-status] [--dry-run] -o OUT d88file", kHelp, 1, known, 4};
    int first = 0;
    const int early = ParseCommandLine(line, argc, argv, &first);
    if (early != kRunCommand) return early;
    if (first + 1 != argc || options->out == nullptr) return UsageError(line, argc, argv);
    options->file = argv[first];
    return kRunCommand;
}

// "PROGRAM: NAME: sector C,H,R,N of track T WHAT" on standard error.
bool RefuseSector(const char* name, const char* sector, const char* what) {
    std::fprintf(stderr, "%s: %s: sector %s %s\n", kProgramName, name, sector, what);
    return false;
}

// Reads the block's file from dir, which must hold exactly its length.
bool ReadBlockFile(const Options& options, BlockPut* put) {
    const std::string path = std::string(options.dir) + "/" + put->block.name;
    FileFacts facts;
    put->present = false;
    // A dangling link is a file the user meant, not a block left out.
    if (GetFileFacts(path.c_str(), &facts) && !facts.exists && !NameExists(path.c_str()))
        return true;
    errno = 0;
    std::FILE* stream = OpenFileForReading(path.c_str());
    if (stream == nullptr) {
        PrintCannotOpen(kProgramName, path.c_str(), errno);
        return false;
    }
    const auto length = static_cast<std::size_t>(put->block.length);
    int error = 0;
    std::size_t got = ReadFromStream(stream, put->bytes.data(), length, &error);
    unsigned char more = 0;
    std::size_t extra = got == length && error == 0 ? ReadFromStream(stream, &more, 1, &error) : 0;
    std::fclose(stream);
    if (error != 0) {
        PrintCannotRead(kProgramName, path.c_str(), error);
        return false;
    }
    if (got != length || extra != 0) {
        // What was read, when the file ended first; its size, when it runs on
        // (one more than the block at least, should it have grown meanwhile).
        const std::int64_t longer =
            facts.size > put->block.length ? facts.size : put->block.length + 1;
        const std::int64_t held = got < length ? static_cast<std::int64_t>(got) : longer;
        std::fprintf(stderr, "%s: %s: the file holds %lld bytes; the block holds %d\n",
                     kProgramName, put->block.name, static_cast<long long>(held),
                     put->block.length);
        return false;
    }
    put->present = true;
    return true;
}

// Reads the block from the disk: it must be there in full, as a cut would
// read it without zeros.
bool ReadFromDisk(Put& p, const Options& options, BlockPut* put) {
    const CutBlock& b = put->block;
    BlockReport& report = put->report;
    ReadBlock(p.source, b.name, SectorAddress{b.track, b.c, b.h, b.r, b.n}, 0, b.length,
              p.diskBytes.get(), &report);
    if (p.source.GetReadError() != 0) {
        PrintCannotRead(kProgramName, options.file, p.source.GetReadError());
        return false;
    }
    const bool clearStatus = options.clearStatus;
    const int chunk = kSizeCodeUnit << b.n;
    for (int i = 0; i < RecordedSectors(report); ++i) {
        const RunSector& sector = report.sectors[i];
        const int wanted = b.length - i * chunk < chunk ? b.length - i * chunk : chunk;
        if (sector.found && sector.bytes >= wanted) continue;
        const SectorAddress& at = sector.at;
        char id[64];
        std::snprintf(id, sizeof id, "%d,%d,%d,%d of track %d", at.c, at.h, at.r, at.n, at.track);
        if (!sector.found) return RefuseSector(b.name, id, "is missing");
        char size[48];
        std::snprintf(size, sizeof size, "is short (%d of %d bytes)", sector.bytes, wanted);
        return RefuseSector(b.name, id, size);
    }
    put->changed =
        std::memcmp(p.diskBytes.get(), put->bytes.data(), static_cast<std::size_t>(b.length)) != 0;
    for (int i = 0; clearStatus && i < RecordedSectors(report); ++i)
        put->changed = put->changed || report.sectors[i].header.status != 0;
    return true;
}

void WarnOfSectors(const BlockPut& put, bool clearStatus) {
    const char* name = put.block.name;
    for (int i = 0; i < RecordedSectors(put.report); ++i) {
        const RunSector& sector = put.report.sectors[i];
        const SectorId& id = sector.header.id;
        const int track = sector.at.track;
        const unsigned flags = sector.header.verdict.flags;
        if ((flags & kFlagStatus) != 0 && !clearStatus) {
            std::fprintf(stderr,
                         "%s: warning: %s: sector %d,%d,%d,%d of track %d keeps status 0x%02X "
                         "(%s)\n",
                         kProgramName, name, id.c, id.h, id.r, id.n, track, sector.header.status,
                         FdcStatusName(sector.header.status));
        }
        if ((flags & kFlagDeleted) != 0) {
            std::fprintf(stderr,
                         "%s: warning: %s: sector %d,%d,%d,%d of track %d keeps its deleted mark\n",
                         kProgramName, name, id.c, id.h, id.r, id.n, track);
        }
        if (sector.copies > 1) {
            std::fprintf(stderr,
                         "%s: warning: %s: track %d holds %d sectors with ID %d,%d,%d,%d; the "
                         "first was written\n",
                         kProgramName, name, track, sector.copies, id.c, id.h, id.r, id.n);
        }
    }
}

// One line per block, its warnings after it; stdout is flushed first so
// that the two streams keep their order on a terminal.
void Announce(const Put& p, const Options& options) {
    for (int i = 0; i < p.blockCount; ++i) {
        const BlockPut& put = p.blocks[i];
        if (!put.present) {
            std::printf("keeping ... %s (no file)\n", put.block.name);
        } else {
            std::printf("%s ... %s\n", put.changed ? "putting" : "unchanged", put.block.name);
        }
        std::fflush(stdout);
        if (put.present && put.changed) WarnOfSectors(put, options.clearStatus);
    }
}

int CollectPatches(Put& p, bool clearStatus) {
    int count = 0;
    for (int b = 0; b < p.blockCount; ++b) {
        const BlockPut& put = p.blocks[b];
        if (!put.present || !put.changed) continue;
        const int chunk = kSizeCodeUnit << put.block.n;
        for (int i = 0; i < RecordedSectors(put.report); ++i) {
            const RunSector& sector = put.report.sectors[i];
            p.patches[count++] =
                FilePatch{sector.header.dataOffset,
                          put.bytes.data() + static_cast<std::ptrdiff_t>(i) * chunk, sector.bytes};
            if (clearStatus && sector.header.status != 0) {
                std::int64_t status =
                    sector.header.dataOffset - kSectorHeaderSize + kSectorStatusOffset;
                p.patches[count++] = FilePatch{status, &kZero, 1};
            }
        }
    }
    return count;
}

void PlanSectors(Put& p, bool clearStatus) {
    p.planned.clear();
    p.plannedBlock.clear();
    for (int b = 0; b < p.blockCount; ++b) {
        const BlockPut& put = p.blocks[b];
        if (!put.present || !put.changed) continue;
        for (int i = 0; i < RecordedSectors(put.report); ++i) {
            const RunSector& sector = put.report.sectors[i];
            p.planned.push_back(PlannedSector{sector.header.dataOffset, sector.bytes,
                                              clearStatus && sector.header.status != 0});
            p.plannedBlock.push_back(put.block.name);
        }
    }
}

// A block whose bytes would lie over a header that some track's walk reads
// (a table entry that points into its sectors' data) is refused, as
// d88merge refuses such a repair.
bool RefuseChangedWalk(Put& p, const Options& options) {
    WalkChange change;
    p.walks = DiskWalks(p.planned);
    WalkDisk(p.source, &p.walks);
    const bool changed = p.walks.Changed(&change);
    // A walk that a failed read broke off proves nothing either way.
    if (p.source.GetReadError() != 0) {
        PrintCannotRead(kProgramName, options.file, p.source.GetReadError());
        return true;
    }
    if (!changed) return false;
    for (std::size_t i = 0; i < p.planned.size(); ++i) {
        if (p.planned[i].dataOffset != change.dataOffset) continue;
        PrintWalkChange(kProgramName, std::string("putting ") + p.plannedBlock[i], change);
        break;
    }
    return true;
}

struct CheckContext {
    Put* put;
    const Options* options;
};

// The copy, which keeps every walk of FILE, read through the reader as d88cut
// would, gives every block put into it.
bool ReadsBackThroughTheReader(const char* path, void* context, ReadErrors* errors) {
    auto* check = static_cast<CheckContext*>(context);
    const Options* options = check->options;
    Put& p = *check->put;
    errno = 0;
    if (!p.copy.Open(path)) {
        errors->copy = errno != 0 ? errno : EIO;
        return false;
    }
    if (!p.copy.SelectImage(0)) {
        errors->copy = p.copy.GetReadError();
        p.copy.Open(nullptr);
        return false;
    }
    p.copy.SetSectorRange(kCutFirstSector, kCutLastSector);
    bool same = true;
    for (int b = 0; b < p.blockCount && same; ++b) {
        BlockPut& put = p.blocks[b];
        if (!put.present) continue;
        const CutBlock& k = put.block;
        BlockReport& report = p.readBack;
        ReadBlock(p.copy, k.name, SectorAddress{k.track, k.c, k.h, k.r, k.n}, 0, k.length,
                  p.diskBytes.get(), &report);
        same = report.outcome == CutOutcome::kInFull &&
               std::memcmp(p.diskBytes.get(), put.bytes.data(),
                           static_cast<std::size_t>(k.length)) == 0;
        for (int i = 0; same && options->clearStatus && i < RecordedSectors(report); ++i)
            same = report.sectors[i].header.status == 0;
    }
    errors->copy = p.copy.GetReadError();
    same = same && errors->copy == 0;
    p.copy.Open(nullptr);
    return same;
}

// Whether the plan writes OUT at all: not in a dry run, nor when OUT is FILE
// and no block changes.
bool Writes(const Put& p, const Options& options, const CopySession& session) {
    bool anyChange = false;
    for (int i = 0; i < p.blockCount; ++i)
        anyChange = anyChange || p.blocks[i].changed;
    return !options.dryRun && (anyChange || !SameFile(session.inputFacts, session.existing));
}

// Reads every block file and every block from the disk; false, with the
// refusal printed, at the first that cannot be put.
bool PlanBlocks(Put& p, const Options& options) {
    CutBlock blocks[kMaxBlocks];
    p.blockCount = GetCutBlocks(blocks, kMaxBlocks);
    bool any = false;
    for (int i = 0; i < p.blockCount; ++i) {
        BlockPut& put = p.blocks[i];
        put.block = blocks[i];
        put.changed = false;
        // Whole chunks: a patch takes its sector's bytes from here.
        const int chunk = kSizeCodeUnit << put.block.n;
        const int chunks = (put.block.length + chunk - 1) / chunk;
        put.bytes.assign(static_cast<std::size_t>(chunks) * static_cast<std::size_t>(chunk), 0);
        if (!ReadBlockFile(options, &put)) return false;
        any = any || put.present;
    }
    if (!any) {
        std::fprintf(stderr, "%s: none of PROG, MUS00, MUS01, MUS02, MUS03 is in %s\n",
                     kProgramName, ForConsole(options.dir).c_str());
        return false;
    }
    for (int i = 0; i < p.blockCount; ++i) {
        if (p.blocks[i].present && !ReadFromDisk(p, options, &p.blocks[i])) return false;
    }
    return true;
}

}  // namespace

int RunD88Put(int argc, char* argv[]) {
    Options options;
    const int early = ParseOptions(argc, argv, &options);
    if (early != kRunCommand) return early;

    // OUT is locked before FILE is first read: no other writer's edit can
    // land between this read and this rename.
    CopySession session;
    CopyResult begun = BeginCopy(kProgramName, options.file, options.out, options.dryRun, &session);
    if (begun.failure != CopyFailure::kNone)
        return ReportCopyResult(kProgramName, begun, session, options.file, options.out);
    const auto run = std::unique_ptr<Put>(new Put);
    Put& p = *run;
    errno = 0;
    // The images are indexed as the walk reaches them: a cold FILE is read
    // front to back.
    if (!p.source.Open(options.file, ImageIndexing::kAsReached)) {
        PrintCannotOpen(kProgramName, options.file, errno);
        return 1;
    }
    if (TellOtherFormat(kProgramName, p.source, options.file)) return 1;
    p.source.SelectImage(0);
    p.source.SetSectorRange(kCutFirstSector, kCutLastSector);
    bool planned = PlanBlocks(p, options);
    if (planned) PlanSectors(p, options.clearStatus);
    if (!planned) return 1;
    // The copy is made from what the walk of every track reads: FILE is read
    // once more for the plan's blocks only.
    StreamedCopy copy;
    CopyResult started{CopyFailure::kNone, 0, Kept{}};
    const bool writes = Writes(p, options, session);
    if (writes) {
        started = copy.Start(&session);
        const int count = CollectPatches(p, options.clearStatus);
        for (int i = 0; i < count; ++i)
            copy.AddPatch(p.patches[i]);
        if (started.failure == CopyFailure::kNone) p.source.SetReadTap(CopyTap(&copy));
    }
    planned = !RefuseChangedWalk(p, options);
    p.source.SetReadTap(ReadTap{nullptr, nullptr});
    p.source.Open(nullptr);
    if (!planned) return 1;

    Announce(p, options);
    // What is said is said before it is done: with standard output failed,
    // nothing is written, and exit status 1 says so.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        PrintStdoutFailure(kProgramName);
        return 1;
    }
    if (!writes) return 0;
    CopyResult result = started;
    if (result.failure == CopyFailure::kNone) {
        CheckContext context{&p, &options};
        result = FinishKeepingWalks(&copy, p.walks, ReadsBackThroughTheReader, &context);
    }
    return ReportCopyResult(kProgramName, result, session, options.file, options.out);
}
