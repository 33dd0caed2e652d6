// A file's name on a disk as ls shows it and get names its file: the
// Shift_JIS of DOS and BASIC (JIS X 0201 katakana, JIS X 0208 kanji) in
// UTF-8, and every byte that does not decode, or that no file name here can
// hold, as %XX. A long name is UTF-8 already and only escaped.
#ifndef D88_WORDS_DISK_NAMES_H
#define D88_WORDS_DISK_NAMES_H

#include <string>

std::string DecodeDiskName(const std::string& shiftJis);
std::string EscapeHostName(const std::string& utf8);

#endif
