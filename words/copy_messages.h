// The words of d88put and d88merge, which write through the same safe copy:
// each way a copy can be refused or fail, what it could not keep, and the
// exit status that says whether the target changed.
#ifndef D88_WORDS_COPY_MESSAGES_H
#define D88_WORDS_COPY_MESSAGES_H

#include <string>
#include <vector>

#include "files/patched_copy.h"
#include "model/copy_guard.h"

// The exit status of a run whose target was replaced, but whose folder could
// not be synced: the new copy may not outlast a crash.
constexpr int kExitWrittenNotSynced = 3;

// "PROGRAM: WHAT would change the walk of image I track T; nothing is
// written": a write refused for bytes it would write over a header that
// some track's walk reads; "... would change the header of image I; ..." for
// bytes over an image's header, which all its walks read.
void PrintWalkChange(const char* program, const std::string& what, const WalkChange& change);

// The message for a copy of input to output that did not succeed, on
// standard error, and warnings of what a written one could not keep.
// Returns the exit code: 0 when output was written, 1 when it was not
// touched, kExitWrittenNotSynced when it was written but not made lasting.
int ReportCopyResult(const char* program, const CopyResult& result, const CopySession& session,
                     const char* input, const char* output);

// The exit status of a split that stopped part-way: some of its files are
// new, the rest as they were, each named by ReportSplitCutShort.
constexpr int kExitPartlyWritten = 2;

// After the failure of a split's file: which of its files are written and
// which are not, on one line of standard error.
void ReportSplitCutShort(const char* program, const std::vector<std::string>& written,
                         const std::vector<std::string>& notWritten);

// What a write that would change a walk changes: "the walk of track T", or
// "the header of image I" when the bytes are an image's own header.
std::string WalkChangeWords(const WalkChange& change);

#endif
