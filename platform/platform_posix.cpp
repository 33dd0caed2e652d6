// The platform edge where paths are bytes and consoles take them as they are.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

#ifndef __EMSCRIPTEN__
// Whether the user's locale, as the environment names it, is UTF-8. The
// program's own locale stays "C".
bool LocaleIsUtf8() {
    const char* name = std::setlocale(LC_CTYPE, "");
    bool utf8 = name != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}
#endif

}  // namespace

std::string ForConsole(const char* path) {
    return path;
}

// A terminal that shows UTF-8 gets the words it can show; anything else, a
// file or a pipe, the Shift_JIS bytes exactly.
void PrintJapanese(const char* shiftJis, const char* utf8) {
#ifdef __EMSCRIPTEN__
    // The page takes what the programs print as UTF-8, their file names too.
    (void)shiftJis;
    std::fputs(utf8, stderr);
#else
    bool terminal = isatty(fileno(stderr)) == 1;
    std::fputs(terminal && LocaleIsUtf8() ? utf8 : shiftJis, stderr);
#endif
}
