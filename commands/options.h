// The command line of every program, read one way: options first, then
// operands. "--" ends the options, a lone "-" is an operand, and --help and
// --version are every program's.
#ifndef D88_COMMANDS_OPTIONS_H
#define D88_COMMANDS_OPTIONS_H

struct Option {
    const char* name;    // "--json", "-o"
    const char** value;  // for an option that takes a value: where it goes
    bool* flag;          // for one that takes none: set when it is given
};

struct CommandLine {
    const char* program;  // the name in messages and --version: "d88diff"
    const char* usage;    // what follows the program's path in the usage line
    const char* help;     // what --help prints after the usage line
    int usageStatus;      // the exit status of a usage error
    const Option* options;
    int optionCount;
};

// What ParseCommandLine returns when the program is to run.
constexpr int kRunCommand = -1;

// Reads the options of argv into line's options. Returns kRunCommand with
// *first at the first operand; otherwise --help, --version or a usage error
// has been dealt with, and the exit status to end with is returned.
int ParseCommandLine(const CommandLine& line, int argc, char* argv[], int* first);

// "Usage: PATH USAGE" on standard error; returns line's usage status.
int UsageError(const CommandLine& line, int argc, char* argv[]);

#endif
