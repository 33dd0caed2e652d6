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

// Where the bytes that recorded sector i gave lie in the block's file: from
// *from to *to (not included). False when none of them is in the file: a
// sector before the block's offset, one that gave nothing, or any sector of
// a block that was not cut.
bool SectorInFile(const BlockReport& report, int i, int* from, int* to);

// The flags of a sector's verdict that a cut warns of, and the badge counts.
constexpr unsigned kCutWarnedFlags = kFlagStatus | kFlagDeleted;

// A sector whose bytes the block holds but which may not be what the disk
// held: its verdict carries a status or a deleted mark, or another sector of
// the track has its ID, so that which one the disk meant is not known.
inline bool IsWarnedOf(const RunSector& sector) {
    return sector.bytes > 0 &&
           ((sector.header.verdict.flags & kCutWarnedFlags) != 0 || sector.copies > 1);
}

// The recorded sectors of report for which IsWarnedOf holds.
int WarnedSectors(const BlockReport& report);

// What the cut made of the block, in a few words, such as "cut in full" or
// "not cut: sector 28,1,3,3 of track 57 is missing"; the page puts it after
// the block's name and beside its file.
constexpr int kBadgeSize = 128;
void FormatBadge(const BlockReport& report, char* text);

#endif
