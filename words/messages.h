// The command-line messages that d88cut and d88ls share.
#ifndef D88_TOOL_MESSAGES_H
#define D88_TOOL_MESSAGES_H

#include <string>

// Shift_JIS for "cannot open the file.", with its newline.
extern const char kOpenFailureMessage[];

// The program's path as it was run, as the console shows it, or name when the
// argument vector does not say.
std::string ProgramPath(int argc, char* argv[], const char* name);

// "Usage: PATH [d88file]" on standard error, PATH as ProgramPath gives it.
void PrintUsage(int argc, char* argv[], const char* name);

// What the floppy controller's status byte of a sector header means: "ID CRC
// error", "data CRC error" and so on, "unknown" for a value no dump tool
// writes.
const char* FdcStatusName(int status);

// strerror's words for error, or fallback when error is 0: a C library need
// not set errno when a stream fails.
const char* ErrorText(int error, const char* fallback);

#endif
