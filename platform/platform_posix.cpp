// The platform edge where paths are bytes and consoles take them as they are.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "words/messages.h"

namespace {

// "cannot open the file." in UTF-8, for a terminal that shows UTF-8.
const char kOpenFailureUtf8[] =
    "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE3\x82\xAA"
    "\xE3\x83\xBC\xE3\x83\x97\xE3\x83\xB3\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE"
    "\xE3\x81\x9B\xE3\x82\x93\x2E\x0A";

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
void PrintOpenFailure() {
    bool terminal = isatty(fileno(stderr)) == 1;
    std::fputs(terminal && LocaleIsUtf8() ? kOpenFailureUtf8 : kOpenFailureMessage, stderr);
}
