/*
 * Reads one block into the caller's buffer and turns what the read met into a BlockReport. The
 * sector run fills the report's own array, and the outcome, the reason and the block's byte count
 * are then derived from its totals.
 */
#include "tool/block_report.h"

#include <cstdio>

void ReadBlock(D88Image& disk, const char* name, const SectorAddress& start, int offset, int length,
               unsigned char* buffer, BlockReport* report) {
    std::snprintf(report->name, sizeof report->name, "%s", name);
    report->start = start;
    report->offset = offset;
    report->length = length;
    SectorRun run{report->sectors, kMaxBlockSectors, 0, 0};
    const int wanted = offset + length;
    report->fullBytes =
        disk.ReadSectors(start.track, start.c, start.h, start.r, start.n, buffer, wanted, &run);
    report->sectorCount = run.count;
    report->delivered = run.delivered;
    report->reason = NotCutReason::kNone;
    if (report->fullBytes == 0) {
        report->outcome = CutOutcome::kNotCut;
        // With a count of 0, sectors[0] was not filled by this read, so the count is tested first.
        bool firstFound = run.count > 0 && report->sectors[0].found;
        report->reason = firstFound ? NotCutReason::kFirstShort : NotCutReason::kFirstMissing;
    } else {
        report->outcome = report->fullBytes < wanted ? CutOutcome::kInPart : CutOutcome::kInFull;
    }
    // A block that is not cut gives its file nothing.
    int own = report->outcome == CutOutcome::kNotCut ? 0 : report->delivered - offset;
    // With offset 2048 and 1124 bytes delivered the difference is -924: the read ended before the
    // block began, which counts as 0.
    report->blockBytes = own < 0 ? 0 : own;
}
