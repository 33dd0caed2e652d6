// Opening a D88 file by its path, the reader's one platform edge.
#ifndef D88_DISK_FILE_OPEN_H
#define D88_DISK_FILE_OPEN_H

#include <cstdio>

// Opens path for binary reading. On Windows the path is UTF-8 and is opened
// by its UTF-16 name, so that any name opens, whatever the ANSI code page,
// and paths longer than 260 characters too; elsewhere it is the bytes of the
// name. Only a regular file opens: null, with errno set, when the file cannot
// be opened; errno is EISDIR for a folder on POSIX systems, and 0 for a
// device, a pipe or a socket.
std::FILE* OpenFileForReading(const char* path);

#endif
