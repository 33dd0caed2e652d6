// d88ls [--json] FILE...: lists the disk images of D88 files and the sectors
// of every real track, for seeing what a disk holds before cutting it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "commands/d88ls.h"

#include "commands/options.h"
#include "disk/d88_image.h"
#include "platform/platform.h"
#include "words/listing_writers.h"
#include "words/messages.h"

namespace {

const char kProgramName[] = "d88ls";

const char kHelp[] =
    "Lists the disk images of each D88 file, their facts and notes, and the\n"
    "sectors of every track, as a read walks it: each as its ID c,h,r,n, the\n"
    "bytes a read of that ID gives, and flags: /st=XX bad status, /del deleted\n"
    "data, /fm single density, /dens=XX another density, /rep a repeated ID,\n"
    "/count=N a sector count unlike the track's first, /short fewer bytes than\n"
    "its size code or data_size says, /beyond past the next track's start or\n"
    "the image's end. \"-> track N\": a read of an ID the track lacks walks on\n"
    "into track N.\n"
    "\n"
    "  --json     one JSON object per file, one per line\n"
    "  --help     this text\n"
    "  --version  the version\n";

struct Options {
    bool json = false;
    int firstFile = 0;  // argv index of the first file; files run to argc
};

// Returns kRunCommand when the options are sound, else the exit code.
int ParseOptions(int argc, char* argv[], Options* options) {
    const Option known[] = {{"--json", nullptr, &options->json}};
    const CommandLine line = {kProgramName, "[--json] d88file...", kHelp, 1, known, 1};
    const int early = ParseCommandLine(line, argc, argv, &options->firstFile);
    if (early != kRunCommand) return early;
    return options->firstFile < argc ? kRunCommand : UsageError(line, argc, argv);
}

}  // namespace

int RunD88ls(int argc, char* argv[]) {
    Options options;
    const int early = ParseOptions(argc, argv, &options);
    if (early != kRunCommand) return early;

    // One run's reader and output: nothing of a run outlives it.
    struct Listing {
        D88Image disk;
        OutBuffer out{stdout};
    };
    const auto run = std::unique_ptr<Listing>(new Listing);
    D88Image& disk = run->disk;
    OutBuffer& out = run->out;
    TextListingWriter text(out, argc - options.firstFile > 1);
    JsonListingWriter json(out);
    ListingWriter* writer = options.json ? static_cast<ListingWriter*>(&json) : &text;
    int status = 0;
    for (int i = options.firstFile; i < argc; ++i) {
        errno = 0;
        if (!disk.Open(argv[i])) {
            int error = errno;
            out.Flush();  // so that the message follows the files listed before
            PrintCannotOpen(kProgramName, argv[i], error);
            status = 1;
            continue;
        }
        // Another format's file is said to be one, after the files listed
        // before, and is not listed; the status stays 0, as for any file
        // that holds no D88 image.
        out.Flush();
        if (TellOtherFormat(kProgramName, disk, argv[i])) continue;
        ListDisk(disk, argv[i], *writer);
        if (disk.GetReadError() != 0) status = 1;  // the listing tells where
    }
    disk.Open(nullptr);
    if (!out.Flush() || std::ferror(stdout)) {
        PrintStdoutFailure(kProgramName);
        return 1;
    }
    return status;
}
