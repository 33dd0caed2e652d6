// The d88ls command: lists what D88 files hold, as text or JSON.
#ifndef D88_TOOL_D88LS_H
#define D88_TOOL_D88LS_H

// Returns the exit code: 1 for a usage error, a file that cannot be opened or
// a listing that cannot be written; 0 otherwise.
int RunD88ls(int argc, char* argv[]);

#endif
