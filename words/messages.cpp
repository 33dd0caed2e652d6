/*
 * Holds the messages the tools share about files that cannot be opened, read or written and about
 * sectors that read badly. The functions that take a path pass it through ForConsole before
 * printing it, while WarnOfSector prints its name as it comes. ErrorText and FdcStatusName supply
 * the reasons inside those lines and can be called on their own.
 */
#include "words/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "disk/sector_info.h"
#include "model/disk_listing.h"
#include "platform/platform.h"

// Byte escapes, so that no source encoding can change the bytes.
const char kOpenFailureMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93"
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x2E\x0A";

namespace {

// The same words in UTF-8.
const char kOpenFailureUtf8[] =
    "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE3\x82\xAA"
    "\xE3\x83\xBC\xE3\x83\x97\xE3\x83\xB3\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE"
    "\xE3\x81\x9B\xE3\x82\x93\x2E\x0A";

}  // namespace

// Hands over the same sentence in two encodings, so a change to one array must be made in the
// other too.
void PrintOpenFailure() {
    PrintJapanese(kOpenFailureMessage, kOpenFailureUtf8);
}

// A program can be started with no argv[0] or an empty one; the checks run in this order so that
// nothing absent is read, and name stands in.
std::string ProgramPath(int argc, char* argv[], const char* name) {
    bool hasPath = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    return hasPath ? ForConsole(argv[0]) : name;
}

// The values that dump tools store: the status the controller reported as
// the sector was read.
const char* FdcStatusName(int status) {
    switch (status) {
        case 0x00:
            return "ok";
        case 0x10:
            return "deleted data";
        case 0xA0:
            return "ID CRC error";
        case 0xB0:
            return "data CRC error";
        case 0xE0:
            return "no address mark";
        case 0xF0:
            return "no data mark";
        default:
            return "unknown";
    }
}

// Error 0 means that no system error was recorded, so the fallback is given. The text from
// strerror may be overwritten by a later call: use or copy it at once.
const char* ErrorText(int error, const char* fallback) {
    return error != 0 ? std::strerror(error) : fallback;
}

void PrintCannotOpen(const char* program, const char* path, int error, const char* fallback) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", program, ForConsole(path).c_str(),
                 ErrorText(error, fallback));
}

void PrintCannotRead(const char* program, const char* path, int error) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", program, ForConsole(path).c_str(),
                 ErrorText(error, "read failed"));
}

// Reads errno itself, so call it right after the failed write, before another call can change it.
void PrintStdoutFailure(const char* program) {
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                 ErrorText(errno, "write failed"));
}

// True means the message has been printed and the caller need say no more; false means nothing was
// printed.
bool TellOtherFormat(const char* program, D88Image& disk, const char* path) {
    const DiskFormat* format = OtherFormatOf(disk);
    if (format == nullptr) return false;
    static const struct {
        const char* format;
        const char* words;
    } kFileWords[] = {{"imd", "an IMD file"}, {"hfe", "an HFE file"}};
    // A format missing from the table is called by its own name, without "an ... file".
    const char* words = format->name;
    for (const auto& known : kFileWords) {
        if (std::strcmp(known.format, format->name) == 0) words = known.words;
    }
    std::fprintf(stderr, "%s: %s is %s, not a D88 file: d88conv reads it\n", program,
                 ForConsole(path).c_str(), words);
    return true;
}

// The three checks are independent, so one sector can bring up to three warnings. copies counts
// the sectors of the track that share this ID, this one included: 1 is the normal case, and 2 or
// more brings the last warning.
void WarnOfSector(const char* program, const char* name, int track, const SectorInfo& sector,
                  int copies) {
    const SectorId& id = sector.id;
    const unsigned flags = sector.verdict.flags;
    if ((flags & kFlagStatus) != 0) {
        std::fprintf(stderr,
                     "%s: warning: %s: sector %d,%d,%d,%d of track %d has status 0x%02X (%s)\n",
                     program, name, id.c, id.h, id.r, id.n, track, sector.status,
                     FdcStatusName(sector.status));
    }
    if ((flags & kFlagDeleted) != 0) {
        std::fprintf(stderr, "%s: warning: %s: sector %d,%d,%d,%d of track %d is marked deleted\n",
                     program, name, id.c, id.h, id.r, id.n, track);
    }
    if (copies > 1) {
        std::fprintf(stderr,
                     "%s: warning: %s: track %d holds %d sectors with ID %d,%d,%d,%d; the first "
                     "was used\n",
                     program, name, track, copies, id.c, id.h, id.r, id.n);
    }
}
