// Writing a changed copy of a file without ever losing the file it replaces,
// or an edit of another writer: the target is locked from before its input
// is first read until after the rename; the copy is made as a new file
// beside the target, streamed from the input with the changes laid over it,
// synced, read back and checked, and only then renamed over the target,
// whose folder is synced. The input is only read. Until the rename the
// target is as it was; after it, wholly new; a signal leaves neither the new
// file nor the lock behind.
#ifndef D88_FILES_PATCHED_COPY_H
#define D88_FILES_PATCHED_COPY_H

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_replace.h"

// size bytes at offset of the input replaced by bytes.
struct FilePatch {
    std::int64_t offset;
    const unsigned char* bytes;
    int size;
};

enum class CopyFailure {
    kNone,
    kInput,         // the input cannot be opened
    kInputRead,     // a read of the input failed
    kOutput,        // the copy cannot be made, written, synced or put in place
    kOutputKind,    // the target is a folder or another kind of non-regular file
    kBusy,          // another process is writing the target
    kLock,          // the lock file is there but cannot be opened or locked
    kCopyRead,      // a read of the new file failed
    kInputChanged,  // the input is another file, or its size or time changed
    kReadBack,      // the copy does not read back as planned
    // The target was replaced, but its folder could not be synced: the
    // rename may not outlast a crash. The only failure after the rename.
    kFolderSync,
};

struct CopyResult {
    CopyFailure failure;
    int error;  // errno, when known
    Kept kept;  // what of the replaced file the new one kept
    // The input a failure is about, when it is not the first: one that
    // WatchInput took.
    std::string input = std::string();
};

// A file the copy is made from, as it was before it was first read.
struct WatchedInput {
    std::string path;
    FileFacts facts;
};

// One write of one target: what was found before the input was first read.
struct CopySession {
    CopySession() = default;
    ~CopySession();
    CopySession(const CopySession&) = delete;
    CopySession& operator=(const CopySession&) = delete;

    const char* program = "d88copy";  // names the new file: ".OUT.PROGRAM-XXXXXX"
    std::string input;
    std::string target;  // the file replaced: the output, or what its link names
    FileFacts inputFacts{};
    FileFacts existing{};            // the target's
    std::vector<WatchedInput> more;  // inputs beside the first, by WatchInput
    TargetLock lock;
};

// Finds the file a write to output replaces and checks that it can be
// replaced (none, or a regular file this process may write); then takes
// the target's lock (kBusy when another process holds it), removes what
// killed writers of it left, and takes the input's facts as they are now:
// to be called before the caller first reads the input. A dry run, which
// writes nothing, only checks the target and takes no lock.
CopyResult BeginCopy(const char* program, const char* input, const char* output, bool dryRun,
                     CopySession* session);

// A last check of the copy, at path, before it replaces its target; false
// refuses it. A check whose read of a file failed says so in errors: the
// refusal is then that failed read, of the input or of the copy.
struct ReadErrors {
    int input = 0;  // errno of the first failed read of the input, or 0
    int copy = 0;   // of the copy
};
using CopyCheck = bool (*)(const char* path, void* context, ReadErrors* errors);

// A check of each block of the copy as it is written, in file order, the
// patches laid over it; false refuses the copy as made from an input that
// is no longer the one planned against.
using BlockCheck = bool (*)(std::int64_t position, const unsigned char* block, int size,
                            void* context);

// Writes the session's target as a copy of its input with the patches laid
// over it; patches lie inside the input and may come in any order. Refused
// when the input is no longer what BeginCopy found, or what blockCheck
// planned against. Both checks are given context.
CopyResult WritePatchedCopy(CopySession* session, const FilePatch* patches, int count,
                            CopyCheck check, void* context, BlockCheck blockCheck = nullptr);

// Writes the session's target as size bytes, under the same lock and with
// the same checks as a patched copy: refused when an input is no longer
// what it was when it was first watched.
CopyResult WriteNewContents(CopySession* session, const unsigned char* bytes, std::size_t size,
                            CopyCheck check, void* context);

// Takes the facts of another input, which the write then checks as it
// checks the first: to be called before that input is first read.
CopyResult WatchInput(CopySession* session, const char* path);

// Lets go of the lock; the session's destructor does it too.
void EndCopy(CopySession* session);

// BeginCopy, WritePatchedCopy and EndCopy in one. A symbolic link at output
// is followed: the file it points to is replaced and the link stays.
CopyResult WritePatchedCopy(const char* input, const char* output, const FilePatch* patches,
                            int count, CopyCheck check, void* context);

#endif
