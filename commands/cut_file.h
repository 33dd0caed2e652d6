// The state that the extraction shares, and the cutting of one block of
// sectors into a file of its own.
#ifndef D88_TOOL_CUT_FILE_H
#define D88_TOOL_CUT_FILE_H

#include <cstdio>
#include <memory>

#include "disk/d88_image.h"
#include "model/block_report.h"

// More than d88cut cuts; a later block's report takes the last place.
constexpr int kMaxCutReports = 8;

extern const char kProgramName[];

// One run of d88cut: its reader, its transfer buffer, and what each CutFile
// of the run read, in order. Nothing of a run outlives it.
struct CutRun {
    D88Image disk;
    // Filled before it is read: not cleared.
    std::unique_ptr<unsigned char[]> buffer{new unsigned char[kCutBufferSize]};
    BlockReport reports[kMaxCutReports];
    int reportCount = 0;
};

// Reads offset + length bytes of run's disk from the sector address onward
// and writes the length bytes from offset to the file called name,
// announcing it with a progress line and warning of every suspect sector
// whose bytes it holds. Bytes that no read delivered are written as zeros,
// with a warning. False, with nothing written, when no full chunk could be
// read or the request does not fit the buffer; false, with an error, when
// the file cannot be created or written. What the read met goes to the
// run's reports.
bool CutFile(CutRun& run, const char* name, int track, int c, int h, int r, int n, int offset,
             int length);

#endif
