#include "commands/d88cut.h"

#include <memory>

#include "commands/cut_file.h"
#include "commands/options.h"
#include "model/cut_blocks.h"
#include "platform/platform.h"
#include "words/messages.h"

namespace {

constexpr int kBlockCount = 5;

const char kHelp[] =
    "Cuts PROG and MUS00 to MUS03 out of the first disk image of a D88 file\n"
    "into files of those names in the current folder. The file is only read.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n";

const CommandLine kCommandLine = {kProgramName, "[d88file]", kHelp, 1, nullptr, 0};

}  // namespace

int RunD88Cut(int argc, char* argv[], CutRun* run) {
    D88Image& disk = run->disk;
    int first = 0;
    const int early = ParseCommandLine(kCommandLine, argc, argv, &first);
    if (early != kRunCommand) return early;
    if (argc - first != 1) return UsageError(kCommandLine, argc, argv);
    const char* path = argv[first];
    if (!disk.Open(path)) {
        PrintOpenFailure();
        return 1;
    }
    // Another format's file holds no D88 image, and no blocks: it is said so.
    if (TellOtherFormat(kProgramName, disk, path)) return 0;
    disk.SelectImage(0);  // when it fails, nothing below is found
    disk.SetSectorRange(kCutFirstSector, kCutLastSector);

    CutBlock blocks[kBlockCount];
    const int count = GetCutBlocks(blocks, kBlockCount);
    for (int i = 0; i < count; ++i) {
        const CutBlock& b = blocks[i];
        CutFile(*run, b.name, b.track, b.c, b.h, b.r, b.n, 0, b.length);
    }
    // A failed read is no missing sector: the blocks after it may be wrong.
    if (disk.GetReadError() != 0) {
        PrintCannotRead(kProgramName, path, disk.GetReadError());
        return 1;
    }
    return 0;
}

int RunD88Cut(int argc, char* argv[]) {
    // Made, not cleared (no make_unique): every buffer is filled before it
    // is read, and clearing them would cost more than the cut.
    const auto run = std::unique_ptr<CutRun>(new CutRun);
    return RunD88Cut(argc, argv, run.get());
}
