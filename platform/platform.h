// Where the programs meet their platform. On Windows, arguments arrive as
// UTF-16 and are handed on as UTF-8, the form every path has inside the
// programs; paths printed go out in the ANSI code page, as a narrow main
// would have received them; and Japanese text reaches a console as UTF-16. Elsewhere all of this is
// bytes as they are.
#ifndef D88_TOOL_PLATFORM_H
#define D88_TOOL_PLATFORM_H

#include <string>

#ifdef _WIN32
// Runs run with the arguments of a wmain converted to UTF-8.
int RunWithWideArguments(int argc, wchar_t* argv[], int (*run)(int, char*[]));
// Standard output as bytes: on Windows it would write each "\n" as "\r\n".
void SetBinaryOutput();

// Two bytes of Shift_JIS (CP932, as Japanese DOS and BASIC wrote names) as
// UTF-8 into utf8; false when they stand for no character.
bool DecodeShiftJisPair(unsigned char lead, unsigned char trail, std::string* utf8);

// Whether a file name on this platform can hold the ASCII character c: no
// '/' nor NUL anywhere, nor on Windows '\\' and the other characters it
// reserves.
bool HostNameHolds(char c);

#endif

// A UTF-8 path as the console shows text.
std::string ForConsole(const char* path);

// Japanese text on standard error: shiftJis, its bytes exactly, where a file
// or a pipe takes it; the same text from utf8 where a terminal shows UTF-8,
// or as UTF-16 to a Windows console.
void PrintJapanese(const char* shiftJis, const char* utf8);

// Standard output as bytes: on Windows it would write each "\n" as "\r\n".
void SetBinaryOutput();

// Two bytes of Shift_JIS (CP932, as Japanese DOS and BASIC wrote names) as
// UTF-8 into utf8; false when they stand for no character.
bool DecodeShiftJisPair(unsigned char lead, unsigned char trail, std::string* utf8);

// Whether a file name on this platform can hold the ASCII character c: no
// '/' nor NUL anywhere, nor on Windows '\\' and the other characters it
// reserves.
bool HostNameHolds(char c);

#endif
