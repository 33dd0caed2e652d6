// The d88fs command: the files of FAT12 and N88-DISK BASIC disk images.
#ifndef D88_TOOL_D88FS_H
#define D88_TOOL_D88FS_H

extern const char kFsProgram[];

// Returns the exit code: 0 when done (a file on a suspect sector is a
// warning), 1 for a usage error, a refusal or a failure, 3 when OUT was
// replaced but its folder could not be synced.
int RunD88fs(int argc, char* argv[]);

#endif
