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

// Lays over the block of length bytes at position what the patches put there.
void ApplyPatches(std::int64_t position, std::size_t length, const std::vector<FilePatch>& patches,
                  unsigned char* block) {
    const std::int64_t end = position + static_cast<std::int64_t>(length);
    for (const FilePatch& patch : patches) {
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

// A word of the digest, the same on every host.
std::uint64_t LoadLittleEndian64(const unsigned char* bytes) {
    std::uint64_t word = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(&word, bytes, 8);
#else
    for (int k = 7; k >= 0; --k)
        word = word << 8 | bytes[k];
#endif
    return word;
}

// The result of a step that failed so, and of one that did not.
CopyResult Failed(CopyFailure failure, int error) {
    return CopyResult{failure, error, Kept{}};
}
CopyResult Succeeded() {
    return CopyResult{CopyFailure::kNone, 0, Kept{}};
}

// Whether the file at path, read through a descriptor of its own, gives the
// digest of what was written into it, each block passing blockCheck: the
// input is not read again. A copy that holds what was written but not what
// was planned was made from an input that changed.
CopyResult ReadBack(const char* path, const CopyDigest& written, unsigned char* block,
                    BlockCheck blockCheck, void* context) {
    errno = 0;
    std::FILE* copy = OpenFileForReading(path);
    if (copy == nullptr) return Failed(CopyFailure::kCopyRead, errno != 0 ? errno : EIO);
    CopyDigest back;
    int error = 0;
    bool checked = true;
    std::int64_t position = 0;
    for (int got; (got = ReadBlock(copy, block, &error)) > 0 && error == 0; position += got) {
        back.Add(block, static_cast<std::size_t>(got));
        checked = checked && (blockCheck == nullptr || blockCheck(position, block, got, context));
    }
    std::fclose(copy);
    if (error != 0) return Failed(CopyFailure::kCopyRead, error);
    if (!(back == written)) return Failed(CopyFailure::kReadBack, 0);
    if (!checked) return Failed(CopyFailure::kInputChanged, 0);
    return Succeeded();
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
    CopyResult result = Succeeded();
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
    return Succeeded();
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
    return Succeeded();
}

CopyResult WritePatchedCopy(CopySession* session, const FilePatch* patches, int count,
                            CopyCheck check, void* context, BlockCheck blockCheck) {
    StreamedCopy copy;
    CopyResult started = copy.Start(session);
    if (started.failure != CopyFailure::kNone) return started;
    for (int i = 0; i < count; ++i)
        copy.AddPatch(patches[i]);
    return copy.Finish(check, context, blockCheck);
}

// ---- StreamedCopy ----------------------------------------------------------

StreamedCopy::~StreamedCopy() {
    if (m_input != nullptr) std::fclose(m_input);
    Discard(&m_file);
}

CopyResult StreamedCopy::Start(CopySession* session) {
    m_session = session;
    m_input = OpenFileForReading(session->input.c_str());
    if (m_input == nullptr) return m_failure = Failed(CopyFailure::kInput, errno);
    // Its reads are large: each one the system call it looks like.
    std::setvbuf(m_input, nullptr, _IONBF, 0);
    int error = 0;
    if (!CreateBeside(session->target, session->existing, session->program, &m_file, &m_kept,
                      &error) ||
        !SetLength(&m_file, session->inputFacts.size, &error))
        return m_failure = Failed(CopyFailure::kOutput, error);
    m_block.resize(kCopyBlockSize);
    m_failure = Succeeded();
    return m_failure;
}

bool StreamedCopy::AddPatch(const FilePatch& patch) {
    if (patch.offset >= m_released) {
        m_patches.push_back(patch);
        return true;
    }
    // Behind the mark, only a patch laid there already is no loss: a walk
    // that comes back over the same bytes plans the same change.
    for (const FilePatch& laid : m_patches) {
        if (laid.offset == patch.offset && laid.size == patch.size &&
            std::memcmp(laid.bytes, patch.bytes, static_cast<std::size_t>(patch.size)) == 0)
            return true;
    }
    return false;
}

void StreamedCopy::Take(std::int64_t position, const unsigned char* bytes, int size) {
    if (m_failure.failure != CopyFailure::kNone) return;
    const std::int64_t held = HeldEnd();
    // What the caller skipped is read here; what it reads again is had.
    if (position > held && !ReadInput(position)) return;
    const std::int64_t from = std::max(position, HeldEnd());
    const std::int64_t end = position + size;
    if (from >= end) return;
    const unsigned char* fresh = bytes + (from - position);
    m_pending.insert(m_pending.end(), fresh, bytes + size);
    WriteOut(false);
}

void StreamedCopy::Release(std::int64_t upTo) {
    m_released = std::max(m_released, upTo);
    WriteOut(false);
}

// Reads the input on from what is held to upTo, or to its end.
bool StreamedCopy::ReadInput(std::int64_t upTo) {
    while (m_failure.failure == CopyFailure::kNone && HeldEnd() < upTo) {
        const std::int64_t at = HeldEnd();
        if (at != m_inputAt &&
            (at > INT32_MAX || std::fseek(m_input, static_cast<long>(at), SEEK_SET) != 0)) {
            m_failure = Failed(CopyFailure::kInputRead, errno != 0 ? errno : EIO);
            return false;
        }
        const std::int64_t wanted = std::min<std::int64_t>(upTo - at, kCopyBlockSize);
        int error = 0;
        const std::size_t got =
            ReadFromStream(m_input, m_block.data(), static_cast<std::size_t>(wanted), &error);
        m_inputAt = at + static_cast<std::int64_t>(got);
        m_pending.insert(m_pending.end(), m_block.data(), m_block.data() + got);
        if (error != 0) m_failure = Failed(CopyFailure::kInputRead, error);
        WriteOut(false);
        if (got < static_cast<std::size_t>(wanted)) return false;  // the input's end
    }
    return m_failure.failure == CopyFailure::kNone;
}

// Writes out what is held before the mark, the patches laid over it: in
// pieces of a block or more, or all of it.
void StreamedCopy::WriteOut(bool all) {
    const std::int64_t end = std::min(m_released, HeldEnd());
    if (m_failure.failure != CopyFailure::kNone || end <= m_written) return;
    const auto size = static_cast<std::size_t>(end - m_written);
    if (!all && size < static_cast<std::size_t>(kCopyBlockSize)) return;
    unsigned char* bytes = m_pending.data();
    ApplyPatches(m_written, size, m_patches, bytes);
    int error = 0;
    if (!WriteAll(&m_file, bytes, size, &error)) {
        m_failure = Failed(CopyFailure::kOutput, error);
        return;
    }
    m_digest.Add(bytes, size);
    m_written = end;
    // What is held past the mark moves to the front: the pieces held stay
    // a block or two, however far the walks are from the mark.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(size));
}

CopyResult StreamedCopy::Finish(CopyCheck check, void* context, BlockCheck blockCheck) {
    Release(INT64_MAX);
    ReadInput(INT64_MAX);
    WriteOut(true);
    CopyResult result = m_failure;
    int error = 0;
    if (result.failure == CopyFailure::kNone && !SetLength(&m_file, m_written, &error))
        result = Failed(CopyFailure::kOutput, error);
    if (result.failure == CopyFailure::kNone && !SyncAndClose(&m_file, &error))
        result = Failed(CopyFailure::kOutput, error);
    if (result.failure == CopyFailure::kNone)
        result = ReadBack(m_file.path.c_str(), m_digest, m_block.data(), blockCheck, context);
    result = CheckCopy(m_session, &m_file, check, context, result);
    result.kept = m_kept;
    // Closed before the rename: Windows cannot replace a file that is open,
    // and the input may be the target.
    std::fclose(m_input);
    m_input = nullptr;
    return PutInPlace(m_session, &m_file, result);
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
    return Succeeded();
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

void CopyDigest::Add(const unsigned char* bytes, std::size_t size) {
    m_length += size;
    std::size_t i = 0;
    // A word begun at the end of an earlier piece is finished first: the
    // digest does not depend on where the pieces are cut.
    for (; m_partialSize != 0 && i < size; ++i)
        TakeByte(bytes[i]);
    for (; i + 8 <= size; i += 8)
        Take(LoadLittleEndian64(bytes + i));
    for (; i < size; ++i)
        TakeByte(bytes[i]);
}
