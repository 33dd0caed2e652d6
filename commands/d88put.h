// The d88put command: puts edited blocks back into a copy of a D88 file, in
// the sectors d88cut cuts them from.
#ifndef D88_TOOL_D88PUT_H
#define D88_TOOL_D88PUT_H

// Returns the exit code: 0 when the copy was written (or, with --dry-run,
// planned), 1 for a usage error or any refusal, with nothing written.
int RunD88Put(int argc, char* argv[]);

#endif
