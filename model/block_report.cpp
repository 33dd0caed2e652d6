/*
 * Turns one read of a run of sectors into a record of how a block was cut, and answers questions
 * from that record alone. ReadBlock fills the report; the other functions take it as read and do
 * not touch the disk. The sector count may exceed the array, so loops over the sectors are bounded
 * by RecordedSectors.
 */
#include "model/block_report.h"

#include <cstdio>

void ReadBlock(D88Image& disk, const char* name, const SectorAddress& start, int offset, int length,
               unsigned char* buffer, BlockReport* report) {
    // Names longer than 7 characters are cut to fit, with the terminator.
    std::snprintf(report->name, sizeof report->name, "%s", name);
    report->start = start;
    report->offset = offset;
    report->length = length;
    SectorRun run{report->sectors, kMaxBlockSectors, 0, 0};
    // The bytes before the block are read as well, so the block begins at buffer + offset.
    const int wanted = offset + length;
    report->fullBytes =
        disk.ReadSectors(start.track, start.c, start.h, start.r, start.n, buffer, wanted, &run);
    report->sectorCount = run.count;
    report->delivered = run.delivered;
    report->reason = NotCutReason::kNone;
    // Not one full chunk was read. The first sector, if it was found, must then have been short.
    if (report->fullBytes == 0) {
        report->outcome = CutOutcome::kNotCut;
        bool firstFound = run.count > 0 && report->sectors[0].found;
        report->reason = firstFound ? NotCutReason::kFirstShort : NotCutReason::kFirstMissing;
    } else {
        report->outcome = report->fullBytes < wanted ? CutOutcome::kInPart : CutOutcome::kInFull;
    }
    // A block that is not cut gives its file nothing.
    int own = report->outcome == CutOutcome::kNotCut ? 0 : report->delivered - offset;
    report->blockBytes = own < 0 ? 0 : own;
}

int WarnedSectors(const BlockReport& report) {
    int count = 0;
    for (int i = 0; i < RecordedSectors(report); ++i)
        count += IsWarnedOf(report.sectors[i]) ? 1 : 0;
    return count;
}

namespace {

// The sector where the run broke off: the last one recorded.
void FormatNotCut(const BlockReport& report, char* text) {
    // text must hold kBadgeSize characters. With nothing recorded, the block's start address
    // stands in for the sector.
    const int recorded = RecordedSectors(report);
    const SectorAddress& at = recorded > 0 ? report.sectors[recorded - 1].at : report.start;
    const int bytes = recorded > 0 ? report.sectors[recorded - 1].bytes : 0;
    // n is where the second half is appended. Five numbers of up to 11 characters and 30 of text
    // make at most 85, so room remains.
    const int n = std::snprintf(text, kBadgeSize, "not cut: sector %d,%d,%d,%d of track %d ", at.c,
                                at.h, at.r, at.n, at.track);
    if (report.reason == NotCutReason::kFirstMissing) {
        std::snprintf(text + n, static_cast<std::size_t>(kBadgeSize - n), "is missing");
    } else {
        std::snprintf(text + n, static_cast<std::size_t>(kBadgeSize - n),
                      "is short (%d of %d bytes)", bytes, SizeOfCode(at.n));
    }
}

}  // namespace

void FormatBadge(const BlockReport& report, char* text) {
    if (report.outcome == CutOutcome::kNotCut) {
        FormatNotCut(report, text);
        return;
    }
    int n = report.outcome == CutOutcome::kInFull
                ? std::snprintf(text, kBadgeSize, "cut in full")
                : std::snprintf(text, kBadgeSize, "%d of %d bytes read, the rest is zeros",
                                report.blockBytes, report.length);
    // Added to either wording, as in "1000 of 2048 bytes read, the rest is zeros; 1 suspect
    // sector".
    const int suspect = WarnedSectors(report);
    if (suspect > 0) {
        std::snprintf(text + n, static_cast<std::size_t>(kBadgeSize - n), "; %d suspect sector%s",
                      suspect, suspect == 1 ? "" : "s");
    }
}

// i must be below RecordedSectors.
bool SectorInFile(const BlockReport& report, int i, int* from, int* to) {
    *from = 0;
    *to = 0;
    if (report.outcome == CutOutcome::kNotCut) return false;  // no file is written
    int read = 0;                                             // what the run read before sector i
    for (int j = 0; j < i; ++j)
        read += report.sectors[j].bytes;
    // Positions are relative to the block. With offset 256, length 600 and sectors of 512 bytes,
    // sector 0 spans -256 to 256 and is clipped to 0 to 256; sector 1 spans 256 to 768 and is
    // clipped to 256 to 600.
    const int start = read - report.offset;
    const int end = start + report.sectors[i].bytes;
    *from = start > 0 ? start : 0;
    *to = end < report.length ? end : report.length;
    // Clipping leaves nothing for a sector wholly before or after the block, or for an empty one.
    return *from < *to;
}
