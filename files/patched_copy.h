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
#include <cstdio>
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
    bool leftCopiesRemoved = false;
};

// Finds the file a write to output replaces and checks that it can be
// replaced (none, or a regular file this process may write); then takes
// the target's lock (kBusy when another process holds it) and takes the
// input's facts as they are now: to be called before the caller first reads
// the input. What killed writers of the target left is removed as the first
// new file is made, once every input is known (BeginCopy's, and those of
// WatchInput): none of them is removed, whatever its name. A dry run, which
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

// A check of each block of the copy as it is read back, in file order;
// false refuses the copy as made from an input that is no longer the one
// planned against.
using BlockCheck = bool (*)(std::int64_t position, const unsigned char* block, int size,
                            void* context);

// Writes the session's target as a copy of its input with the patches laid
// over it; patches lie inside the input and may come in any order. Refused
// when the input is no longer what BeginCopy found, or what blockCheck
// planned against. Both checks are given context.
CopyResult WritePatchedCopy(CopySession* session, const FilePatch* patches, int count,
                            CopyCheck check, void* context, BlockCheck blockCheck = nullptr);

// A digest of the bytes of a file, as its writing and its read-back pass
// them: the read-back must give the one the writing gave. Two 64-bit sums of
// the file's 32-bit words (Fletcher's, without the modulus), the second
// weighing each word by its place, and the length: a byte changed, lost,
// moved or repeated changes it, and so do any two bytes changed. Each byte adds what its place
// gives it, so a file is taken in pieces in any order, and a piece taken may be replaced. No secure
// hash, and as fast as a compare.
class CopyDigest {
  public:
    // Takes the size bytes at position of the file.
    void Add(std::int64_t position, const unsigned char* bytes, std::size_t size);
    // The size bytes at position, taken as old, are bytes now.
    void Replace(std::int64_t position, const unsigned char* old, const unsigned char* bytes,
                 std::size_t size);
    bool operator==(const CopyDigest& other) const {
        return m_sum == other.m_sum && m_weighed == other.m_weighed && m_length == other.m_length;
    }

  private:
    void Sum(std::int64_t position, const unsigned char* bytes, std::size_t size,
             std::uint64_t* sum, std::uint64_t* weighed) const;
    std::uint64_t m_sum = 0;
    std::uint64_t m_weighed = 0;
    std::uint64_t m_length = 0;
};

// A patched copy made from what the caller reads of the input, as it reads
// it: the input is read once. Take gets the input's bytes as the caller
// reads them (what it skips, the copy reads itself; what it reads again is
// not copied twice). The runs it was given are copied inside the kernel
// where the kernel shares the blocks, and otherwise written in blocks from
// what it was given; so the copy holds no more than one of its blocks,
// whatever the order of the reads and of the patches. Finish copies the rest of the input and
// writes the target as WritePatchedCopy does.
class StreamedCopy {
  public:
    StreamedCopy() = default;
    ~StreamedCopy();
    StreamedCopy(const StreamedCopy&) = delete;
    StreamedCopy& operator=(const StreamedCopy&) = delete;

    // Makes the new file beside the session's target.
    CopyResult Start(CopySession* session);
    // Lays the patch over the copy, before or after its bytes are taken; a
    // later patch over the same bytes wins. Its bytes must outlive Finish.
    void AddPatch(const FilePatch& patch);
    void Take(std::int64_t position, const unsigned char* bytes, int size);
    CopyResult Finish(CopyCheck check, void* context, BlockCheck blockCheck);

  private:
    const unsigned char* Patched(std::int64_t position, const unsigned char* bytes,
                                 std::size_t size);
    void TakeFresh(std::int64_t position, const unsigned char* bytes, std::size_t size);
    bool ReadAt(std::int64_t position, std::size_t size, std::size_t* got);
    void ReadOn(std::int64_t upTo);
    void CopyTaken();
    void WritePatches(std::int64_t from, std::int64_t to);
    void Fail(CopyFailure failure, int error);

    CopySession* m_session = nullptr;
    std::FILE* m_input = nullptr;
    std::int64_t m_inputAt = -1;  // where the input's stream stands; -1: unknown
    NewFile m_file;
    Kept m_kept;
    std::vector<FilePatch> m_patches;
    // The input's bytes before m_taken are in the digest, those before
    // m_copied in the new file too, patched; those between are to be copied
    // in the kernel, or once it cannot, are held in m_pending, patched.
    std::int64_t m_taken = 0;
    std::int64_t m_copied = 0;
    bool m_inKernel = false;
    std::vector<unsigned char> m_pending;
    std::vector<unsigned char> m_block;
    std::vector<unsigned char> m_patched;
    CopyDigest m_digest;
    CopyResult m_failure{CopyFailure::kNone, 0, Kept{}};
};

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
