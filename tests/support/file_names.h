// File names that a user's disks carry, in UTF-8: each must open its own file
// on every system, whatever the ANSI code page on Windows.
#ifndef D88_TESTS_SUPPORT_FILE_NAMES_H
#define D88_TESTS_SUPPORT_FILE_NAMES_H

#include <string>
#include <vector>

inline const std::vector<std::string>& ScriptFileNames() {
    static const std::vector<std::string> kNames = {
        u8"\u30c7\u30a3\u30b9\u30af1.d88",                          // Japanese
        u8"\u30c7\u30a3\u30b9\u30af-\u0414\u0438\u0441\u043a.d88",  // and Cyrillic
        u8"disk-\U0001F3AE.d88",                                    // an emoji
        u8"caf\u00e9.d88",                                          // beside the next
        "cafe.d88",
    };
    return kNames;
}

// A folder and file name that make a path of more than 260 characters.
inline std::string LongRelativePath() {
    return std::string(150, 'd') + "/" + std::string(120, 'f') + ".d88";
}

#endif
