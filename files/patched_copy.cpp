#include "files/patched_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "files/file_open.h"

namespace {

constexpr int kCopyBlockSize = 0x100000;

// One write's two blocks: the input's, and the copy's read back; filled
// before they are read, so not cleared.
struct Blocks {
    std::unique_ptr<unsigned char[]> input{new unsigned char[kCopyBlockSize]};
    std::unique_ptr<unsigned char[]> copy{new unsigned char[kCopyBlockSize]};
};

// Lays over the block of length bytes at position what the patches put there.
void ApplyPatches(std::int64_t position, int length, const FilePatch* patches, int count,
                  unsigned char* block) {
    const std::int64_t end = position + length;
    for (int i = 0; i < count; ++i) {
        const FilePatch& patch = patches[i];
        std::int64_t from = patch.offset > position ? patch.offset : position;
        std::int64_t to = patch.offset + patch.size < end ? patch.offset + patch.size : end;
        if (from >= to) continue;
        std::memcpy(block + (from - position), patch.bytes + (from - patch.offset),
                    static_cast<std::size_t>(to - from));
    }
}

int ReadBlock(std::FILE* stream, unsigned char* into, int* error) {
    return static_cast<int>(ReadFromStream(stream, into, kCopyBlockSize, error));
}

CopyResult Failed(CopyFailure failure, int error) {
    return CopyResult{failure, error, Kept{}};
}

// Streams input into file with the patches laid over it.
// A digest of the bytes of a file, block by block as both passes read them:
// the copy's read-back must give the one its writing gave. Two running sums
// of 64-bit words (Fletcher's, without the modulus), the second weighing
// each word by its place: a byte changed, lost, moved or repeated changes
// it. No secure hash, and as fast as a compare.
class Digest {
  public:
    void Add(const unsigned char* bytes, std::size_t size) {
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            Take(word);
        }
        if (i < size) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, size - i);
            Take(word);
        }
        m_length += size;
    }
    bool operator==(const Digest& other) const {
        return m_sum == other.m_sum && m_weighed == other.m_weighed && m_length == other.m_length;
    }

  private:
    void Take(std::uint64_t word) {
        m_sum += word;
        m_weighed += m_sum;
    }
    std::uint64_t m_sum = 0;
    std::uint64_t m_weighed = 0;
    std::uint64_t m_length = 0;
};

// What a patched copy is made of and checked by.
struct CopyPlan {
    const FilePatch* patches;
    int count;
    CopyCheck check;
    BlockCheck blockCheck;
    void* context;
};

// Streams input into file with the patches laid over it, and takes the
// digest of what it writes.
CopyResult Copy(std::FILE* input, NewFile* file, const CopyPlan& plan, Blocks* blocks,
                Digest* digest) {
    unsigned char* block = blocks->input.get();
    std::int64_t position = 0;
    int error = 0;
    for (int got; (got = ReadBlock(input, block, &error)) > 0; position += got) {
        ApplyPatches(position, got, plan.patches, plan.count, block);
        if (plan.blockCheck != nullptr && !plan.blockCheck(position, block, got, plan.context))
            return Failed(CopyFailure::kInputChanged, 0);
        int written = 0;
        if (!WriteAll(file, block, static_cast<std::size_t>(got), &written))
            return Failed(CopyFailure::kOutput, written);
        digest->Add(block, static_cast<std::size_t>(got));
        if (error != 0) break;
    }
    if (error != 0) return Failed(CopyFailure::kInputRead, error);
    return Failed(CopyFailure::kNone, 0);
}

// Whether the file at path, read through a descriptor of its own, gives the
// digest of what was written into it: the input is not read again.
CopyResult ReadBack(const char* path, const Digest& written, Blocks* blocks) {
    errno = 0;
    std::FILE* copy = OpenFileForReading(path);
    if (copy == nullptr) return Failed(CopyFailure::kCopyRead, errno != 0 ? errno : EIO);
    unsigned char* block = blocks->copy.get();
    Digest back;
    int error = 0;
    for (int got; (got = ReadBlock(copy, block, &error)) > 0 && error == 0;)
        back.Add(block, static_cast<std::size_t>(got));
    std::fclose(copy);
    if (error != 0) return Failed(CopyFailure::kCopyRead, error);
    return Failed(back == written ? CopyFailure::kNone : CopyFailure::kReadBack, 0);
}

CopyResult CheckCopy(const CopySession* session, const NewFile* file, CopyCheck check,
                     void* context, CopyResult result);

// The copy, made, synced, read back and checked; the input closed before the
// rename, since Windows cannot replace a file that is open, and the input
// may be the target.
CopyResult MakeCopy(CopySession* session, std::FILE* input, NewFile* file, const CopyPlan& plan) {
    int error = 0;
    Kept kept;
    if (!CreateBeside(session->target, session->existing, session->program, file, &kept, &error))
        return Failed(CopyFailure::kOutput, error);
    Blocks blocks;
    Digest digest;
    CopyResult result = Copy(input, file, plan, &blocks, &digest);
    if (result.failure == CopyFailure::kNone && !SyncAndClose(file, &error))
        result = Failed(CopyFailure::kOutput, error);
    if (result.failure == CopyFailure::kNone)
        result = ReadBack(file->path.c_str(), digest, &blocks);
    result = CheckCopy(session, file, plan.check, plan.context, result);
    result.kept = kept;
    return result;
}

// The caller's check of a copy that reads back as written, then whether the
// inputs are still the files that were read.
CopyResult CheckCopy(const CopySession* session, const NewFile* file, CopyCheck check,
                     void* context, CopyResult result) {
    ReadErrors errors;
    if (result.failure == CopyFailure::kNone && check != nullptr &&
        !check(file->path.c_str(), context, &errors)) {
        if (errors.input != 0) {
            result = Failed(CopyFailure::kInputRead, errors.input);
        } else if (errors.copy != 0) {
            result = Failed(CopyFailure::kCopyRead, errors.copy);
        } else {
            result = Failed(CopyFailure::kReadBack, 0);
        }
    }
    FileFacts now;
    if (result.failure == CopyFailure::kNone &&
        (!GetFileFacts(session->input.c_str(), &now) || !SameContents(session->inputFacts, now)))
        result = Failed(CopyFailure::kInputChanged, 0);
    for (std::size_t i = 0; result.failure == CopyFailure::kNone && i < session->more.size(); ++i) {
        const WatchedInput& input = session->more[i];
        if (!GetFileFacts(input.path.c_str(), &now) || !SameContents(input.facts, now)) {
            result = Failed(CopyFailure::kInputChanged, 0);
            result.input = input.path;
        }
    }
    return result;
}

// Whether the file at path holds exactly size bytes.
CopyResult ReadBackBytes(const char* path, const unsigned char* bytes, std::size_t size) {
    errno = 0;
    std::FILE* copy = OpenFileForReading(path);
    if (copy == nullptr) return Failed(CopyFailure::kCopyRead, errno != 0 ? errno : EIO);
    const std::unique_ptr<unsigned char[]> written(new unsigned char[kCopyBlockSize]);
    int error = 0;
    bool same = true;
    for (std::size_t at = 0; same && error == 0; at += kCopyBlockSize) {
        const int back = ReadBlock(copy, written.get(), &error);
        const std::size_t left = std::min(size - at, static_cast<std::size_t>(kCopyBlockSize));
        same = static_cast<std::size_t>(back) == left &&
               std::memcmp(written.get(), bytes + at, left) == 0;
        if (left < kCopyBlockSize) break;
    }
    std::fclose(copy);
    if (error != 0) return Failed(CopyFailure::kCopyRead, error);
    return Failed(same ? CopyFailure::kNone : CopyFailure::kReadBack, 0);
}

// A new file of bytes, made, synced, read back and checked.
CopyResult MakeNewFile(CopySession* session, const unsigned char* bytes, std::size_t size,
                       NewFile* file, CopyCheck check, void* context) {
    int error = 0;
    Kept kept;
    if (!CreateBeside(session->target, session->existing, session->program, file, &kept, &error))
        return Failed(CopyFailure::kOutput, error);
    CopyResult result = Failed(CopyFailure::kNone, 0);
    if (!WriteAll(file, bytes, size, &error) || !SyncAndClose(file, &error))
        result = Failed(CopyFailure::kOutput, error);
    if (result.failure == CopyFailure::kNone)
        result = ReadBackBytes(file->path.c_str(), bytes, size);
    result = CheckCopy(session, file, check, context, result);
    result.kept = kept;
    return result;
}

// Puts file in the place of the session's target, and makes that last.
CopyResult PutInPlace(CopySession* session, NewFile* file, CopyResult result) {
    int error = 0;
    // From here on the target may be new: no signal may then say otherwise.
    if (result.failure == CopyFailure::kNone) HoldSignalsFromReplace(&session->lock);
    if (result.failure == CopyFailure::kNone && !ReplaceWith(file, session->target, &error))
        result = Failed(CopyFailure::kOutput, error);
    if (result.failure != CopyFailure::kNone) {
        Discard(file);
        return result;
    }
    if (!SyncFolderOf(session->target, &error)) {
        result.failure = CopyFailure::kFolderSync;
        result.error = error;
    }
    return result;
}

// The file a write to output replaces, and whether it can be replaced.
CopyResult CheckTarget(const char* output, CopySession* session) {
    session->target = ReplacedPath(output);
    if (!GetFileFacts(session->target.c_str(), &session->existing))
        return Failed(CopyFailure::kOutput, errno);
    const FileFacts& existing = session->existing;
    if (existing.exists && !existing.regular)
        return Failed(CopyFailure::kOutputKind, existing.folder ? EISDIR : 0);
    int error = 0;
    if (existing.exists && !MayWrite(session->target, existing, &error))
        return Failed(CopyFailure::kOutput, error);
    return Failed(CopyFailure::kNone, 0);
}

}  // namespace

CopySession::~CopySession() {
    EndCopy(this);
}

CopyResult BeginCopy(const char* program, const char* input, const char* output, bool dryRun,
                     CopySession* session) {
    session->program = program;
    session->input = input;
    CopyResult result = CheckTarget(output, session);
    if (result.failure != CopyFailure::kNone || dryRun) return result;
    int error = 0;
    switch (LockTarget(session->target, &session->lock, &error)) {
        case LockOutcome::kLocked:
            RemoveLeftCopies(session->target);
            break;
        case LockOutcome::kBusy:
            return Failed(CopyFailure::kBusy, 0);
        case LockOutcome::kRefused:
            return Failed(CopyFailure::kLock, error);
        case LockOutcome::kNoRoom:
            // No copy can be made beside the target either: the write will
            // be refused, and no one else's can be lost.
            if (error != EACCES && error != EROFS && error != EPERM)
                return Failed(CopyFailure::kOutput, error);
            break;
    }
    if (!GetFileFacts(input, &session->inputFacts) || !session->inputFacts.exists)
        return Failed(CopyFailure::kInput, errno != 0 ? errno : ENOENT);
    return Failed(CopyFailure::kNone, 0);
}

CopyResult WritePatchedCopy(CopySession* session, const FilePatch* patches, int count,
                            CopyCheck check, void* context, BlockCheck blockCheck) {
    std::FILE* input = OpenFileForReading(session->input.c_str());
    if (input == nullptr) return Failed(CopyFailure::kInput, errno);
    NewFile file;
    const CopyPlan plan{patches, count, check, blockCheck, context};
    CopyResult result = MakeCopy(session, input, &file, plan);
    std::fclose(input);
    return PutInPlace(session, &file, result);
}

CopyResult WriteNewContents(CopySession* session, const unsigned char* bytes, std::size_t size,
                            CopyCheck check, void* context) {
    NewFile file;
    return PutInPlace(session, &file, MakeNewFile(session, bytes, size, &file, check, context));
}

CopyResult WatchInput(CopySession* session, const char* path) {
    WatchedInput input{path, FileFacts{}};
    if (!GetFileFacts(path, &input.facts) || !input.facts.exists)
        return Failed(CopyFailure::kInput, errno != 0 ? errno : ENOENT);
    session->more.push_back(input);
    return Failed(CopyFailure::kNone, 0);
}

void EndCopy(CopySession* session) {
    UnlockTarget(&session->lock);
}

CopyResult WritePatchedCopy(const char* input, const char* output, const FilePatch* patches,
                            int count, CopyCheck check, void* context) {
    CopySession session;
    CopyResult result = BeginCopy("d88copy", input, output, false, &session);
    if (result.failure != CopyFailure::kNone) return result;
    return WritePatchedCopy(&session, patches, count, check, context);
}
