// The state that the extraction shares, and the cutting of one block of
// sectors into a file of its own.
#ifndef D88_TOOL_CUT_FILE_H
#define D88_TOOL_CUT_FILE_H

#include <cstdio>

#include "disk/d88_image.h"
#include "model/block_report.h"

// More than d88cut cuts; a later block's report takes the last place.
constexpr int kMaxCutReports = 8;

extern const char kProgramName[];
extern D88Image g_disk;
extern unsigned char g_cutBuffer[kCutBufferSize];
extern std::FILE* g_outFile;
// What each CutFile since the count was last set to 0 read, in order.
extern BlockReport g_cutReports[kMaxCutReports];
extern int g_cutReportCount;

// Reads offset + length bytes of g_disk from the sector address onward and
// writes the length bytes from offset to the file called name, announcing it
// with a progress line and warning of every suspect sector whose bytes it
// holds. Bytes that no read delivered are written as zeros, with a warning.
// False, with nothing written, when no full chunk could be read or the
// request does not fit g_cutBuffer; false, with an error, when the file
// cannot be created or written. What the read met goes to g_cutReports.
bool CutFile(const char* name, int track, int c, int h, int r, int n, int offset, int length);

#endif
