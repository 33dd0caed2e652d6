#include "commands/cut_file.h"

#include <cerrno>
#include <cstring>

#include "words/messages.h"

const char kProgramName[] = "d88cut";

namespace {

// Flushed at once: with standard output closed, the next output file would
// take its descriptor, and buffered progress text must never land in it.
void PrintProgress(const char* name) {
    std::printf("cutting ... %s\n", name);
    if (std::fflush(stdout) != 0) {
        PrintStdoutFailure(kProgramName);
    }
}

// Messages are written only while no output file is open, for the same reason.
bool WriteOutput(const char* name, const unsigned char* data, int length) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", kProgramName, name,
                     ErrorText(errno, "unknown error"));
        return false;
    }
    bool failed = false;
    int error = 0;
    const auto size = static_cast<std::size_t>(length);
    if (std::fwrite(data, 1, size, file) != size) {
        failed = true;
        error = errno;
    }
    if (std::fclose(file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (failed) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgramName, name,
                     ErrorText(error, "write failed"));
        return false;
    }
    return true;
}

// Warns of every suspect sector whose bytes the read delivered, in the order
// read: the sectors read in full, and a short one where the run broke off.
void WarnOfSectors(const BlockReport& report) {
    for (int i = 0; i < RecordedSectors(report); ++i) {
        const RunSector& sector = report.sectors[i];
        if (IsWarnedOf(sector))
            WarnOfSector(kProgramName, report.name, sector.at.track, sector.header, sector.copies);
    }
}

BlockReport* NextReport(CutRun& run) {
    if (run.reportCount < kMaxCutReports) ++run.reportCount;
    return &run.reports[run.reportCount - 1];
}

}  // namespace

bool CutFile(CutRun& run, const char* name, int track, int c, int h, int r, int n, int offset,
             int length) {
    if (offset < 0 || length < 0 || offset > kCutBufferSize - length) return false;
    BlockReport& report = *NextReport(run);
    ReadBlock(run.disk, name, SectorAddress{track, c, h, r, n}, offset, length, run.buffer.get(),
              &report);
    if (report.outcome == CutOutcome::kNotCut) return false;

    PrintProgress(name);
    WarnOfSectors(report);
    // What no read of this item delivered must come out as zeros, never as
    // bytes that an earlier item left in the buffer.
    std::memset(run.buffer.get() + report.delivered, 0,
                static_cast<std::size_t>(offset + length - report.delivered));
    if (report.outcome == CutOutcome::kInPart) {
        std::fprintf(stderr, "%s: warning: %s: only %d of %d bytes could be read\n", kProgramName,
                     name, report.blockBytes, length);
    }
    return WriteOutput(name, run.buffer.get() + offset, length);
}
