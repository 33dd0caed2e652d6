// The messages that more than one program words: each is written here once.
#ifndef D88_TOOL_MESSAGES_H
#define D88_TOOL_MESSAGES_H

#include <string>

// Shift_JIS for "cannot open the file.", with its newline.
extern const char kOpenFailureMessage[];

// That message on standard error: its bytes, or the same words where a
// console shows them otherwise.
void PrintOpenFailure();

// The program's path as it was run, as the console shows it, or name when the
// argument vector does not say.
std::string ProgramPath(int argc, char* argv[], const char* name);

// What the floppy controller's status byte of a sector header means: "ID CRC
// error", "data CRC error" and so on, "unknown" for a value no dump tool
// writes.
const char* FdcStatusName(int status);

// The lines that tell that the data of a sector of track, copied into the
// file name, may not be what the disk held: "PROGRAM: warning: NAME: sector
// C,H,R,N of track T has status 0xB0 (data CRC error)", its deleted mark, and
// the other copies of its ID (copies of them in all) of which the first was used.
struct SectorInfo;
void WarnOfSector(const char* program, const char* name, int track, const SectorInfo& sector,
                  int copies);

// strerror's words for error, or fallback when error is 0: a C library need
// not set errno when a stream fails.
const char* ErrorText(int error, const char* fallback);

// "PROGRAM: cannot open PATH: REASON" on standard error; with error 0 (a
// path that opens but is no regular file) the reason is fallback.
void PrintCannotOpen(const char* program, const char* path, int error,
                     const char* fallback = "not a regular file");

// "PROGRAM: cannot read PATH: REASON" on standard error.
void PrintCannotRead(const char* program, const char* path, int error);

// "PROGRAM: cannot write to standard output: REASON", with errno's reason.
void PrintStdoutFailure(const char* program);

// Whether the file disk has open is another format's (OtherFormatOf), said
// then on standard error for a program that reads D88 files only: "PROGRAM:
// PATH is an IMD file, not a D88 file: d88conv reads it".
class D88Image;
bool TellOtherFormat(const char* program, D88Image& disk, const char* path);

#endif
