// The words of d88put and d88merge, which write through the same safe copy:
// the refusal of an output that is no regular file, and each way a copy can
// fail.
#ifndef D88_TOOL_COPY_MESSAGES_H
#define D88_TOOL_COPY_MESSAGES_H

#include "disk/file_replace.h"
#include "disk/patched_copy.h"

// True, with "PROGRAM: cannot write OUTPUT: REASON" on standard error, when
// output (or the file a link there points to) exists and is not a regular
// file. target gets its facts either way.
bool RefuseUnwritableOutput(const char* program, const char* output, FileFacts* target);

// The message for a failed copy of input to output on standard error.
// inputChanged tells a refused read-back that the input changed meanwhile.
// Returns the exit code: 0 for no failure, 1 otherwise.
int ReportCopyResult(const char* program, const CopyResult& result, const char* input,
                     const char* output, bool inputChanged);

#endif
