// The d88cut command: cuts the program and the four music blocks out of the
// first disk image of a D88 file into files in the current directory.
#ifndef D88_COMMANDS_D88CUT_H
#define D88_COMMANDS_D88CUT_H

// Returns the exit code: 1 for a usage error or a file that cannot be opened,
// 0 otherwise, whatever the disk held.
int RunD88Cut(int argc, char* argv[]);

// The same, in run, which the caller made for this run alone: what each block
// read is left in its reports.
struct CutRun;
int RunD88Cut(int argc, char* argv[], CutRun* run);

#endif
