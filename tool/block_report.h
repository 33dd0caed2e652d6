// What the cut of one block read: the one record from which d88cut's line,
// its warnings and its file are made, and which the page draws.
#ifndef D88_TOOL_BLOCK_REPORT_H
#define D88_TOOL_BLOCK_REPORT_H

#include "disk/d88_image.h"

constexpr int kCutBufferSize = 0x64000;
// A block of the buffer's size in the smallest sectors.
constexpr int kMaxBlockSectors = kCutBufferSize / kSizeCodeUnit;

enum class CutOutcome {
    kInFull,
    kInPart,  // a later sector is missing or short: the rest is zeros
    kNotCut,  // nothing is written
};

enum class NotCutReason {
    kNone,
    kFirstMissing,
    kFirstShort,  // the first sector holds fewer bytes than a chunk
};

struct BlockReport {
    char name[8];
    SectorAddress start;
    int offset;  // where the block begins in what is read
    int length;  // of the block
    CutOutcome outcome;
    NotCutReason reason;
    int fullBytes;    // of the chunks read in full, from the start
    int delivered;    // and with what a short last sector gave
    int blockBytes;   // of the block's own bytes, those the disk gave
    int sectorCount;  // sectors the read reached; the first kMaxBlockSectors are recorded
    RunSector sectors[kMaxBlockSectors];
};

// Reads offset + length bytes from start on into buffer and records in report
// what the read met. The caller has checked that they fit the buffer.
void ReadBlock(D88Image& disk, const char* name, const SectorAddress& start, int offset, int length,
               unsigned char* buffer, BlockReport* report);

// The sectors of report that are recorded.
inline int RecordedSectors(const BlockReport& report) {
    return report.sectorCount < kMaxBlockSectors ? report.sectorCount : kMaxBlockSectors;
}

#endif
