// Runs a program as a separate process, as a user would, and keeps what it
// printed and its exit code.
#ifndef D88_TESTS_SUPPORT_PROCESS_H
#define D88_TESTS_SUPPORT_PROCESS_H

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string workDir;          // empty: the test's own
    bool closeStdout = false;     // start it with standard output closed
    bool closeStdin = false;      // and standard input, so that a file opened takes 0
    std::string stdoutFile;       // non-empty: standard output goes to this file
    bool stderrToStdout = false;  // 2>&1: both streams in out, in the order written
    // Standard error a terminal (not on Windows), with this locale in LC_ALL.
    bool stderrTerminal = false;
    std::string locale;
};

// Options that only set the working folder.
inline ProcessOptions InDir(const std::string& dir) {
    ProcessOptions options;
    options.workDir = dir;
    return options;
}

// What a console stream holds after the program printed text: on Windows the
// streams are in text mode and write each "\n" as "\r\n", as users there expect.
std::string ConsoleText(const std::string& text);

// How a UTF-8 name comes out where a program prints paths: in the ANSI code
// page on Windows, as the bytes it is elsewhere.
std::string InAnsiCodePage(const std::string& utf8);

// Whether a terminal can be made for a child's standard error: not on
// Windows, nor where no pseudo-terminals are mounted.
bool CanOpenTerminal();

#ifndef _WIN32
// Starts program in workDir with its output thrown away, and kills it with
// SIGKILL after delay microseconds unless it has ended by then. Returns its
// exit code, or -1 when it was killed.
int RunAndKill(const std::string& program, const std::vector<std::string>& args,
               const std::string& workDir, int delay);

// The same with another signal: returns its exit code, or minus the signal
// that ended it.
int RunAndSignal(const std::string& program, const std::vector<std::string>& args,
                 const std::string& workDir, int delay, int signal);
#endif

// Whether a shell can run command (a probe such as "strace -V") and it
// succeeds: a tool some tests need is at hand.
bool HaveCommand(const char* command);

// args is the whole argument vector, args[0] included; it may be empty.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

#endif
