// The streamed copy's platform edge: bytes written at their place in a new
// file, and a run of the input copied to the same place inside the kernel,
// as cp copies, where the system can.
#ifndef D88_FILES_FILE_COPY_H
#define D88_FILES_FILE_COPY_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "files/file_replace.h"

// Writes size bytes at position of file, which grows as it must; false with
// error set when it cannot.
bool WriteAt(NewFile* file, std::int64_t position, const void* bytes, std::size_t size, int* error);

// Copies up to size bytes at position of input to the same place in file,
// inside the kernel (copy_file_range). Returns the bytes copied: fewer when
// the input ends first, with error 0, or when the kernel cannot copy the rest,
// with error set (ENOSYS where the system has no such call, EXDEV across file
// systems on older kernels, or whatever the call failed with): the caller
// copies that rest itself.
std::int64_t CopyInKernel(std::FILE* input, NewFile* file, std::int64_t position, std::int64_t size,
                          int* error);

#endif
