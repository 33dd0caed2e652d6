// The Windows edge: UTF-16 arguments in, UTF-8 inside, the ANSI code page or
// UTF-16 out.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

// Text crosses between UTF-16 and byte strings through two helpers, each asking the API for a size
// and then filling a string of that size. Arguments become UTF-8 before the program sees them;
// paths for the console go back through UTF-16 to the ANSI code page. Japanese text is written
// straight to a console as UTF-16, with the Shift_JIS bytes as the fallback.
std::string Convert(const wchar_t* text, UINT codePage) {
    int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text, -1, &converted[0], size, nullptr, nullptr);
    // The length of -1 makes the size count the terminating null, so "A" gives 2 and is cut back
    // to 1 here.
    converted.resize(static_cast<std::size_t>(size - 1));
    return converted;
}

std::wstring Widen(const char* utf8) {
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], size);
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}

}  // namespace

int RunWithWideArguments(int argc, wchar_t* argv[], int (*run)(int, char*[])) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(Convert(argv[i], CP_UTF8));
    // Pointers are taken once the vector is full: growing it moves the strings, and a short one's
    // characters can move with it.
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    return run(argc, pointers.data());
}

std::string ForConsole(const char* path) {
    return Convert(Widen(path).c_str(), CP_ACP);
}

void PrintJapanese(const char* shiftJis, const char* utf8) {
    std::wstring text;
    for (wchar_t c : Widen(utf8)) {
        if (c == L'\n') text += L'\r';  // a console's line end
        text += c;
    }
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode fails for a file or a pipe, which then gets the Shift_JIS bytes.
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode) &&
        WriteConsoleW(console, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr))
        return;
    std::fputs(shiftJis, stderr);
}

bool DecodeShiftJisPair(unsigned char lead, unsigned char trail, std::string* utf8) {
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    wchar_t wide[2];
    // With this flag an invalid pair returns 0 instead of a substitute character, and utf8 stays
    // untouched.
    const int units = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in, 2, wide, 2);
    if (units <= 0) return false;
    char out[8];
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide, units, out, sizeof out, nullptr, nullptr);
    if (bytes <= 0) return false;
    utf8->append(out, static_cast<std::size_t>(bytes));
    return true;
}

bool HostNameHolds(char c) {
    return c != '\0' && std::strchr("/\\:*?\"<>|", c) == nullptr;
}

void SetBinaryOutput() {
    // Line ends are translated when the buffer is written, so text printed earlier must leave
    // under the old mode.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}
