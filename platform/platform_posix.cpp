// The platform edge where paths are bytes and consoles take them as they are.
#include <iconv.h>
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

bool DecodeShiftJisPair(unsigned char lead, unsigned char trail, std::string* utf8) {
    // glibc knows Windows' superset as CP932; musl (the page's) only SJIS.
    iconv_t convert = iconv_open("UTF-8", "CP932");
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (convert == reinterpret_cast<iconv_t>(-1)) convert = iconv_open("UTF-8", "SJIS");
    // iconv_open says it failed with (iconv_t)-1.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (convert == reinterpret_cast<iconv_t>(-1)) return false;
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char out[8];
    char* from = in;
    char* to = out;
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    const bool decoded =
        iconv(convert, &from, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1) &&
        inLeft == 0;
    iconv_close(convert);
    if (decoded) utf8->append(out, static_cast<std::size_t>(to - out));
    return decoded;
}

bool HostNameHolds(char c) {
    return c != '/' && c != '\0';
}

void SetBinaryOutput() {}
