// The d88conv command: converts disks between D88, raw sector images and
// IMD, and splits and joins files of several D88 images; a conversion that
// would lose anything is refused unless the user agrees.
#ifndef D88_TOOL_D88CONV_H
#define D88_TOOL_D88CONV_H

// Returns the exit code: 0 when OUT was written (or, with --dry-run, could
// be), 1 for a usage error or any refusal, with nothing written, 3 when OUT
// was written but its folder could not be synced.
int RunD88Conv(int argc, char* argv[]);

#endif
