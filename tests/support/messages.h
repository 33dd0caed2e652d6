// The program's messages as tests expect them, written out independently of
// the program's own constants.
#ifndef D88_TESTS_SUPPORT_MESSAGES_H
#define D88_TESTS_SUPPORT_MESSAGES_H

#include <string>

// Shift_JIS for "cannot open the file.", with its newline.
const std::string kOpenFailure =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93"
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x2E\x0A";

#endif
