// d88ls [--json] FILE...: lists the disk images of D88 files and the sectors
// of every real track, for seeing what a disk holds before cutting it.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands/d88ls.h"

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
    "the size code says, /beyond past the next track's start or the image's\n"
    "end. \"-> track N\": a read of an ID the track lacks walks on into track N.\n"
    "\n"
    "  --json     one JSON object per file, one per line\n"
    "  --help     this text\n"
    "  --version  the version\n";

void PrintUsageTo(std::FILE* stream, const std::string& program) {
    std::fprintf(stream, "Usage: %s [--json] d88file...\n", program.c_str());
}

struct Options {
    bool json = false;
    int firstFile = 0;  // argv index of the first file; files run to argc
};

// Returns -1 when the options are sound, else the exit code to end with.
int ParseOptions(int argc, char* argv[], Options* options) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(arg, "--json") == 0) {
            options->json = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            PrintUsageTo(stdout, ProgramPath(argc, argv, kProgramName));
            std::fputs(kHelp, stdout);
            return 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("%s %s\n", kProgramName, D88CUT_VERSION);
            return 0;
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", kProgramName, arg);
            PrintUsageTo(stderr, ProgramPath(argc, argv, kProgramName));
            return 1;
        }
    }
    if (i >= argc) {
        PrintUsageTo(stderr, ProgramPath(argc, argv, kProgramName));
        return 1;
    }
    options->firstFile = i;
    return -1;
}

}  // namespace

int RunD88ls(int argc, char* argv[]) {
    Options options;
    int early = ParseOptions(argc, argv, &options);
    if (early >= 0) {
        if (std::fflush(stdout) != 0) return 1;
        return early;
    }

    static D88Image disk;
    static OutBuffer out(stdout);
    out.Reset(stdout);  // the page runs the command again and again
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
        ListDisk(disk, argv[i], *writer);
    }
    disk.Open(nullptr);
    if (!out.Flush() || std::ferror(stdout)) {
        PrintStdoutFailure(kProgramName);
        return 1;
    }
    return status;
}
