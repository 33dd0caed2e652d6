// Opening a D88 file by its path, the reader's one platform edge.
#ifndef D88_FILES_FILE_OPEN_H
#define D88_FILES_FILE_OPEN_H

#include <cstdint>
#include <cstdio>
#include <vector>

// Opens path for binary reading. On Windows the path is UTF-8 and is opened
// by its UTF-16 name, so that any name opens, whatever the ANSI code page,
// and paths longer than 260 characters too; elsewhere it is the bytes of the
// name. Only a regular file opens: null, with errno set, when the file cannot
// be opened; errno is EISDIR for a folder on POSIX systems, and 0 for a
// device, a pipe or a socket.
std::FILE* OpenFileForReading(const char* path);

// Creates or empties path and opens it for binary writing, by its UTF-16
// name on Windows; null with errno set when it cannot.
std::FILE* OpenFileForWriting(const char* path);

// Makes the folder path; false with errno set (EEXIST when it is there).
bool MakeFolder(const char* path);

// Moves stream to position, which may lie past 2 GiB on every platform
// (a long there may be 32 bits); false with errno set when it cannot.
bool SeekStream(std::FILE* stream, std::int64_t position);

// The length of stream's file, with the stream left at its end; -1 with
// errno set when it cannot be told.
std::int64_t StreamLength(std::FILE* stream);

// Reads up to size bytes from stream into buf and returns how many it read,
// fewer at the end of the file or on a failure, whose errno goes to *error
// (0 when none). A read that a signal broke off is read again.
std::size_t ReadFromStream(std::FILE* stream, void* buf, std::size_t size, int* error);

// Reads the whole of stream into bytes; false, with *error set, when a read
// fails.
bool ReadWholeStream(std::FILE* stream, std::vector<unsigned char>* bytes, int* error);

#endif
