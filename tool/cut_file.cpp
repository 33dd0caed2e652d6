#include "tool/cut_file.h"

#include <cerrno>
#include <cstring>

#include "tool/messages.h"

const char kProgramName[] = "d88cut";
D88Image g_disk;
unsigned char g_cutBuffer[kCutBufferSize];
std::FILE* g_outFile = nullptr;

namespace {

// One track of the block being cut, as the reader lists it.
SectorInfo g_track[kMaxListedSectors];

// Flushed at once: with standard output closed, the next output file would
// take its descriptor, and buffered progress text must never land in it.
void PrintProgress(const char* name) {
    std::printf("cutting ... %s\n", name);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", kProgramName,
                     ErrorText(errno, "write failed"));
    }
}

// Messages are written only while no output file is open, for the same reason.
bool WriteOutput(const char* name, const unsigned char* data, int length) {
    g_outFile = std::fopen(name, "wb");
    if (g_outFile == nullptr) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", kProgramName, name,
                     ErrorText(errno, "unknown error"));
        return false;
    }
    bool failed = false;
    int error = 0;
    const auto size = static_cast<std::size_t>(length);
    if (std::fwrite(data, 1, size, g_outFile) != size) {
        failed = true;
        error = errno;
    }
    if (std::fclose(g_outFile) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    g_outFile = nullptr;
    if (failed) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgramName, name,
                     ErrorText(error, "write failed"));
        return false;
    }
    return true;
}

// The lines that tell that the data of the sector at at, copied into the
// block name, may not be what the disk held.
void WarnIfSuspect(const char* name, const SectorAddress& at, const SectorInfo& sector,
                   int copies) {
    const SectorId& id = sector.id;
    if (sector.status != 0) {
        std::fprintf(stderr,
                     "%s: warning: %s: sector %d,%d,%d,%d of track %d has status 0x%02X (%s)\n",
                     kProgramName, name, id.c, id.h, id.r, id.n, at.track, sector.status,
                     FdcStatusName(sector.status));
    }
    if (sector.deletedMark != 0) {
        std::fprintf(stderr, "%s: warning: %s: sector %d,%d,%d,%d of track %d is marked deleted\n",
                     kProgramName, name, id.c, id.h, id.r, id.n, at.track);
    }
    if (copies > 1) {
        std::fprintf(stderr,
                     "%s: warning: %s: track %d holds %d sectors with ID %d,%d,%d,%d; the first "
                     "was used\n",
                     kProgramName, name, at.track, copies, id.c, id.h, id.r, id.n);
    }
}

// Walks the sectors of a block once more, listing each track it touches once,
// and warns of every suspect sector whose bytes went into the buffer: the got
// bytes read in full from at onward, and the short sector where the run broke
// off. Returns the bytes of that short sector.
int CheckSectors(const char* name, SectorAddress at, int got, int wanted) {
    const int chunk = kSizeCodeUnit << at.n;
    int listedTrack = -1;
    int listed = 0;
    for (int done = 0; done < wanted; done += chunk, g_disk.StepAddress(&at)) {
        if (at.track != listedTrack) {
            listed = g_disk.ReadTrackSectors(at.track, g_track, kMaxListedSectors);
            listedTrack = at.track;
        }
        const SectorInfo* first = nullptr;
        int copies = 0;
        for (int i = 0; i < listed; ++i) {
            if (!MatchesAddress(g_track[i].id, at)) continue;
            if (first == nullptr) first = &g_track[i];
            ++copies;
        }
        if (done < got) {
            if (first != nullptr) WarnIfSuspect(name, at, *first, copies);
            continue;
        }
        // The sector where the run broke off gave fewer bytes than its chunk;
        // should the listing claim more, nothing of it counts, and the zeros
        // that follow cover whatever the buffer held there.
        int piece = wanted - done < chunk ? wanted - done : chunk;
        int bytes = first == nullptr || first->readSize >= piece ? 0 : first->readSize;
        if (bytes > 0) WarnIfSuspect(name, at, *first, copies);
        return bytes;
    }
    return 0;
}

}  // namespace

bool CutFile(const char* name, int track, int c, int h, int r, int n, int offset, int length) {
    if (offset < 0 || length < 0 || offset > kCutBufferSize - length) return false;
    int wanted = offset + length;
    int got = g_disk.ReadSectors(track, c, h, r, n, g_cutBuffer, wanted);
    if (got == 0) return false;

    PrintProgress(name);
    int diskBytes = got + CheckSectors(name, SectorAddress{track, c, h, r, n}, got, wanted);
    // What no read of this item delivered must come out as zeros, never as
    // bytes that an earlier item left in the buffer.
    std::memset(g_cutBuffer + diskBytes, 0, static_cast<std::size_t>(wanted - diskBytes));
    if (diskBytes < wanted) {
        int itemBytes = diskBytes > offset ? diskBytes - offset : 0;
        std::fprintf(stderr, "%s: warning: %s: only %d of %d bytes could be read\n", kProgramName,
                     name, itemBytes, length);
    }
    return WriteOutput(name, g_cutBuffer + offset, length);
}
