// The state that the extraction shares, and the cutting of one block of
// sectors into a file of its own.
#ifndef D88_TOOL_CUT_FILE_H
#define D88_TOOL_CUT_FILE_H

#include <cstdio>

#include "disk/d88_image.h"

constexpr int kCutBufferSize = 0x64000;

extern const char kProgramName[];
extern D88Image g_disk;
extern unsigned char g_cutBuffer[kCutBufferSize];
extern std::FILE* g_outFile;

// Reads offset + length bytes of g_disk from the sector address onward and
// writes the length bytes from offset to the file called name, announcing it
// with a progress line. Bytes that could not be read are written as zeros,
// with a warning. False, with nothing written, when no full chunk could be
// read or the request does not fit g_cutBuffer; false, with an error, when
// the file cannot be created or written.
bool CutFile(const char* name, int track, int c, int h, int r, int n, int offset, int length);

#endif
