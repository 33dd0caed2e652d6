// Writing a changed copy of a file without ever losing the file it replaces:
// the copy is made as a new file beside its target, streamed from the input
// with the changes laid over it, synced, read back and checked, and only then
// renamed over the target, whose folder is synced. The input is only read.
// Until the rename the target is as it was; after it, wholly new.
#ifndef D88_DISK_PATCHED_COPY_H
#define D88_DISK_PATCHED_COPY_H

#include <cstdint>

// size bytes at offset of the input replaced by bytes.
struct FilePatch {
    std::int64_t offset;
    const unsigned char* bytes;
    int size;
};

enum class CopyFailure {
    kNone,
    kInput,         // the input cannot be opened or read
    kOutput,        // the copy cannot be made, written, synced or put in place
    kOutputKind,    // the target is a folder or another kind of non-regular file
    kInputChanged,  // the input's size or modification time changed meanwhile
    kReadBack,      // the copy does not read back as planned
};

struct CopyResult {
    CopyFailure failure;
    int error;  // errno, for kInput and kOutput, when known
};

// A last check of the copy, at path, before it replaces its target; false
// refuses it.
using CopyCheck = bool (*)(const char* path, void* context);

// Writes output as a copy of input with the patches laid over it; patches
// lie inside the input and may come in any order. A symbolic link at output
// is followed: the file it points to is replaced and the link stays.
CopyResult WritePatchedCopy(const char* input, const char* output, const FilePatch* patches,
                            int count, CopyCheck check, void* context);

#endif
