// The d88diff command: compares two dumps of a disk, sector by sector.
#ifndef D88_TOOL_D88DIFF_H
#define D88_TOOL_D88DIFF_H

// Returns the exit code: 0 when every sector matches in ID and data, 1 when
// any differs, 2 on trouble (a usage error, a file that cannot be opened or
// holds no image).
int RunD88Diff(int argc, char* argv[]);

#endif
