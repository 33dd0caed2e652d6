/*
 * Runs a program as a child process and returns its exit code with what it wrote to standard
 * output and standard error. Both systems follow the same path: create temporary files, start the
 * child with its streams directed there, wait for it to end, then read the files back. The POSIX
 * side can also give the child a terminal for standard error, or signal it after a delay. Failures
 * to set up or start are thrown in the parent, but on POSIX those after the fork appear as exit
 * codes 126 and 127.
 */
#include "tests/support/process.h"

#include <cstdio>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

namespace {

// Unnamed temporary files rather than pipes: nothing can block on a full pipe.
std::string ReadAll(std::FILE* file) {
    std::string text;
    // A forked child writes through a duplicate of this descriptor and so shares its position,
    // which is left at the end of the output.
    std::rewind(file);
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    // Ends the caller's use of the file as well; one from tmpfile is deleted by this.
    std::fclose(file);
    return text;
}

}  // namespace

// Gives text as a Windows program in text mode writes it: a CR goes in before each newline, even
// one that already has a CR.
std::string ConsoleText(const std::string& text) {
#ifdef _WIN32
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
#else
    return text;
#endif
}

#ifdef _WIN32

namespace {

std::wstring Widen(const std::string& utf8) {
    // A length of -1 includes the terminating null, so "ab" asks for 3 and the resize below leaves
    // 2. If the conversion fails, size is 0 and the single character kept here makes the result
    // empty.
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], size);
    wide.resize(wide.size() - 1);
    return wide;
}

// Quoted so that the C runtime's parser gives the child args back unchanged.
std::wstring QuoteArgument(const std::wstring& arg) {
    // An empty argument needs its quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote. There each is doubled and one more escapes
        // the quote, so one backslash and a quote become three and a quote; before other
        // characters the run stays as it is.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Doubled so that a trailing backslash does not escape the closing quote.
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// The caller owns both the handle and the file, and gives them up through ReadAndRemove.
HANDLE InheritableTempFile(std::string* path) {
    char dir[MAX_PATH];
    char name[MAX_PATH];
    if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "d88", 0, name) == 0)
        throw std::runtime_error("no temporary file");
    *path = name;
    // TRUE makes the handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + *path);
    return file;
}

std::string ReadAndRemove(HANDLE file, const std::string& path) {
    // Closed first because the handle was opened without FILE_SHARE_DELETE, and the deletion below
    // would fail while it is open.
    CloseHandle(file);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::string text = in != nullptr ? ReadAll(in) : std::string();
    DeleteFileA(path.c_str());
    return text;
}

}  // namespace

// Goes through UTF-16, since Windows converts to and from that. Characters the code page lacks do
// not survive. Sizes work as in Widen.
std::string InAnsiCodePage(const std::string& utf8) {
    std::wstring wide = Widen(utf8);
    int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &ansi[0], size, nullptr, nullptr);
    ansi.resize(ansi.size() - 1);
    return ansi;
}

// RunProcess on Windows makes no use of stderrTerminal.
bool CanOpenTerminal() {
    return false;
}

// The arguments and paths are UTF-8, given to the child as UTF-16, so that
// names outside the ANSI code page reach it whole.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    std::string outPath;
    std::string errPath;
    HANDLE out = InheritableTempFile(&outPath);
    HANDLE err = InheritableTempFile(&errPath);

    std::wstring commandLine;
    // The first of args becomes the child's argv[0]; the file to run is passed separately as
    // program.
    for (const std::string& arg : args) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += QuoteArgument(Widen(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // With this flag the child takes all three handles from startup, so standard input has to be
    // passed on explicitly.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = options.closeStdout ? INVALID_HANDLE_VALUE : out;
    startup.hStdError = options.stderrToStdout ? out : err;
    PROCESS_INFORMATION process{};
    std::wstring workDir = Widen(options.workDir);
    // CreateProcessW may write to the command line, so it gets a mutable buffer with its own
    // terminating null.
    commandLine.push_back(L'\0');
    // Under wine, with many tests at once, a start now and then fails for
    // want of a moment; a program that cannot start at all fails each time.
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) Sleep(200);
        started = CreateProcessW(Widen(program).c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                 nullptr, options.workDir.empty() ? nullptr : workDir.c_str(),
                                 &startup, &process) != 0;
    }
    if (!started) throw std::runtime_error("cannot start " + program);
    // Before the child ends, the exit code would read as STILL_ACTIVE and the output could be
    // incomplete.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    ProcessResult result;
    result.exitCode = static_cast<int>(exitCode);
    result.out = ReadAndRemove(out, outPath);
    result.err = ReadAndRemove(err, errPath);
    return result;
}

#else

std::string InAnsiCodePage(const std::string& utf8) {
    return utf8;
}

int RunAndKill(const std::string& program, const std::vector<std::string>& args,
               const std::string& workDir, int delay) {
    // A child killed in time gives -9, and one that ended earlier gives its exit code. Other
    // negative results become -1.
    int status = RunAndSignal(program, args, workDir, delay, SIGKILL);
    return status < 0 ? -1 : status;
}

int RunAndSignal(const std::string& program, const std::vector<std::string>& args,
                 const std::string& workDir, int delay, int signal) {
    // The pointers refer to the strings in args, which outlive the execv call.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Empties the stdio buffers so that the child does not start with a copy of pending output.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        // An empty workDir fails here, unlike in RunProcess, where it means to stay in the current
        // folder. _exit skips the exit handlers and buffers copied from the parent.
        if (chdir(workDir.c_str()) != 0 || null < 0) _exit(126);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The delay is in microseconds.
    usleep(static_cast<useconds_t>(delay));
    // A child that has already ended keeps its process ID until waitpid, so the signal cannot
    // reach another process.
    kill(pid, signal);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
    // The sign tells the outcomes apart: death by signal 9 gives -9, and exit code 9 gives 9.
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

// Goes through the steps RunProcess needs for stderrTerminal, including opening the far side,
// which has to be granted and unlocked first.
bool CanOpenTerminal() {
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    bool usable = terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0;
    if (usable) {
        int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
        usable = side >= 0;
        if (side >= 0) close(side);
    }
    if (terminal >= 0) close(terminal);
    return usable;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) throw std::runtime_error("tmpfile failed");

    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // A terminal for standard error: what the program writes there waits in
    // the terminal's buffer, far larger than any message, until read.
    int terminal = -1;
    std::string terminalName;
    if (options.stderrTerminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
            throw std::runtime_error("no terminal");
        // Copied at once, because ptsname returns a buffer that a later call may overwrite.
        terminalName = ptsname(terminal);
    }

    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
        if (options.closeStdin) close(STDIN_FILENO);
        // Standard output is settled before standard error, because stderrToStdout duplicates
        // whatever it is by then. closeStdout takes precedence over stdoutFile.
        if (options.closeStdout) {
            close(STDOUT_FILENO);
        } else if (!options.stdoutFile.empty()) {
            // Opened without O_CREAT, so the file must already exist.
            int file = open(options.stdoutFile.c_str(), O_WRONLY);
            if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(126);
            close(file);
        } else {
            dup2(fileno(out), STDOUT_FILENO);
        }
        if (options.stderrTerminal) {
            int side = open(terminalName.c_str(), O_RDWR | O_NOCTTY);
            if (side < 0 || dup2(side, STDERR_FILENO) < 0) _exit(126);
            close(side);
        } else {
            dup2(options.stderrToStdout ? STDOUT_FILENO : fileno(err), STDERR_FILENO);
        }
        // Set in the child alone, where LC_ALL overrides the other locale variables.
        if (!options.locale.empty()) setenv("LC_ALL", options.locale.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");

    ProcessResult result;
    // A child ended by a signal gives -1, without the signal's number.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    if (terminal >= 0) {
        // The terminal writes a newline as CR LF; that is its doing.
        result.err.clear();
        char block[4096];
        // Without O_NONBLOCK a read of the drained terminal could wait forever. The loop stops at
        // end of file or at an error.
        fcntl(terminal, F_SETFL, O_NONBLOCK);
        for (ssize_t got; (got = read(terminal, block, sizeof block)) > 0;)
            result.err.append(block, static_cast<std::size_t>(got));
        close(terminal);
    }
    return result;
}

#endif

// The text goes to the shell as it stands, and a command that exists but exits with another code
// than 0 counts as absent.
bool HaveCommand(const char* command) {
    const std::string quiet = std::string(command) + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
}
