// The d88merge command: repairs a dump of a disk from other dumps of it.
#ifndef D88_TOOL_D88MERGE_H
#define D88_TOOL_D88MERGE_H

// Returns the exit code: 0 when OUT is written (or, with --dry-run, planned)
// and nothing was unresolved or contested, 2 when something was, 1 when
// nothing is written.
int RunD88Merge(int argc, char* argv[]);

#endif
