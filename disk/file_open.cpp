#include "disk/file_open.h"

#ifdef _WIN32

#include <windows.h>

#include <cerrno>
#include <cwchar>

namespace {

// The longest path that Windows accepts, with its "\\?\UNC\" prefix.
constexpr int kMaxWidePath = 32768;
wchar_t g_wide[kMaxWidePath];
wchar_t g_full[kMaxWidePath];

// A path of MAX_PATH characters or more opens only as an absolute path with
// the "\\?\" prefix, which also turns off the parsing of "." and "..": so
// the full path is made first.
const wchar_t* LongPathForm(const wchar_t* path) {
    if (std::wcslen(path) < MAX_PATH || std::wcsncmp(path, L"\\\\?\\", 4) == 0) return path;
    DWORD length = GetFullPathNameW(path, kMaxWidePath - 8, g_full + 8, nullptr);
    if (length == 0 || length >= kMaxWidePath - 8) return path;
    wchar_t* full = g_full + 8;
    if (full[0] == L'\\' && full[1] == L'\\') {  // \\server\share\...
        full += 2 - 8;
        std::wmemcpy(full, L"\\\\?\\UNC\\", 8);
    } else {
        full -= 4;
        std::wmemcpy(full, L"\\\\?\\", 4);
    }
    return full;
}

}  // namespace

std::FILE* OpenFileForReading(const char* path) {
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, g_wide, kMaxWidePath) == 0) {
        errno = EINVAL;  // not UTF-8, or too long for any Windows path
        return nullptr;
    }
    return _wfopen(LongPathForm(g_wide), L"rb");
}

#else

std::FILE* OpenFileForReading(const char* path) {
    return std::fopen(path, "rb");
}

#endif
