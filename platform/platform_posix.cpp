// The platform edge where paths are bytes and consoles take them as they are.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// Whether the user's locale, as the environment names it, is UTF-8. The
// program's own locale stays "C".
bool LocaleIsUtf8() {
    const char* name = std::setlocale(LC_CTYPE, "");
    bool utf8 = name != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

}  // namespace

std::string ForConsole(const char* path) {
    return path;
}

// A terminal that shows UTF-8 gets the words it can show; anything else, a
// file or a pipe, the Shift_JIS bytes exactly.
void PrintJapanese(const char* shiftJis, const char* utf8) {
    bool terminal = isatty(fileno(stderr)) == 1;
    std::fputs(terminal && LocaleIsUtf8() ? utf8 : shiftJis, stderr);
}
