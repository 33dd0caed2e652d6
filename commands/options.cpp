/*
 * Turns argv into settings in one pass from left to right, storing each through the pointers in
 * the caller's Option table. The pass stops at the first operand; counting the operands is left to
 * the caller. Help, version and errors are printed here and give an exit status, so a caller goes
 * on only when it gets kRunCommand.
 */
#include "commands/options.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "words/messages.h"

namespace {

void PrintUsageLine(std::FILE* stream, const CommandLine& line, int argc, char* argv[]) {
    std::fprintf(stream, "Usage: %s %s\n", ProgramPath(argc, argv, line.program).c_str(),
                 line.usage);
}

// Only whole names match: "-oOUT" is not "-o" and ends as an unknown option.
const Option* FindOption(const CommandLine& line, const char* name) {
    for (int i = 0; i < line.optionCount; ++i) {
        if (std::strcmp(line.options[i].name, name) == 0) return &line.options[i];
    }
    return nullptr;
}

// Whatever went to standard output must have got there.
int Answered(const CommandLine& line) {
    if (std::fflush(stdout) == 0) return 0;
    PrintStdoutFailure(line.program);
    return line.usageStatus;
}

}  // namespace

int UsageError(const CommandLine& line, int argc, char* argv[]) {
    PrintUsageLine(stderr, line, argc, argv);
    return line.usageStatus;
}

int ParseCommandLine(const CommandLine& line, int argc, char* argv[], int* first) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            // The break skips the loop's own step, so without this one "--" would itself become
            // the first operand.
            ++i;
            break;
        }
        if (std::strcmp(arg, "--help") == 0) {
            PrintUsageLine(stdout, line, argc, argv);
            std::fputs(line.help, stdout);
            return Answered(line);
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("%s %s\n", line.program, D88CUT_VERSION);
            return Answered(line);
        }
        const Option* option = FindOption(line, arg);
        if (option == nullptr) {
            std::fprintf(stderr, "%s: unknown option %s\n", line.program, ForConsole(arg).c_str());
            return UsageError(line, argc, argv);
        }
        // A value is taken as it stands: "-o --dry-run" stores "--dry-run" for -o. Given twice, an
        // option keeps its last value.
        if (option->value == nullptr) {
            *option->flag = true;
        } else if (i + 1 < argc) {
            *option->value = argv[++i];
        } else {
            std::fprintf(stderr, "%s: option %s needs a value\n", line.program, arg);
            return UsageError(line, argc, argv);
        }
    }
    *first = i;
    return kRunCommand;
}
