#include "files/patched_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "files/file_copy.h"
#include "files/file_open.h"

namespace {

constexpr int kCopyBlockSize = 0x100000;
// The taken bytes are copied in the kernel in runs of this much or more: few
// calls, and nothing held.
constexpr std::int64_t kKernelRun = 0x800000;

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
        back.Add(position, block, static_cast<std::size_t>(got));
        checked = checked && (blockCheck == nullptr || blockCheck(position, block, got, context));
    }
    std::fclose(copy);
    if (error != 0) return Failed(CopyFailure::kCopyRead, error);
    if (!(back == written)) return Failed(CopyFailure::kReadBack, 0);
    if (!checked) return Failed(CopyFailure::kInputChanged, 0);
    return Succeeded();
}

// Whether the input at path is still the file that was read: a stat that
// fails is a failed read of it, not a change.
CopyResult Unchanged(const std::string& path, const FileFacts& before) {
    FileFacts now;
    errno = 0;
    if (!GetFileFacts(path.c_str(), &now))
        return Failed(CopyFailure::kInputRead, errno != 0 ? errno : EIO);
    if (!SameContents(before, now)) return Failed(CopyFailure::kInputChanged, 0);
    return Succeeded();
}

// Whether the inputs are still the files that were read: the input that is
// not, when one is not.
CopyResult CheckInputs(const CopySession* session) {
    CopyResult result = Unchanged(session->input, session->inputFacts);
    for (std::size_t i = 0; result.failure == CopyFailure::kNone && i < session->more.size(); ++i) {
        const WatchedInput& input = session->more[i];
        result = Unchanged(input.path, input.facts);
        if (result.failure != CopyFailure::kNone) result.input = input.path;
    }
    return result;
}

// The caller's check of a copy that reads back as written, then whether the
// inputs are still the files that were read. A copy that is not what was
// written or planned, made from an input that has changed since, is that
// change: a file cut short or a header rewritten under the walk.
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
    const CopyFailure failure = result.failure;
    if (failure != CopyFailure::kNone && failure != CopyFailure::kReadBack &&
        failure != CopyFailure::kInputChanged)
        return result;
    const CopyResult inputs = CheckInputs(session);
    return inputs.failure != CopyFailure::kNone ? inputs : result;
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
    if (!same) return Failed(CopyFailure::kReadBack, 0);
    return Succeeded();
}

// Removes, once, what killed writers of the target left, before this writer
// makes its own new file beside it: by then every input of the run is
// known, and a left copy that the user reads back is one of them.
void RemoveWhatWasLeft(CopySession* session) {
    if (session->leftCopiesRemoved || session->lock.handle == -1) return;
    session->leftCopiesRemoved = true;
    std::vector<FileFacts> read = {session->inputFacts};
    std::transform(session->more.begin(), session->more.end(), std::back_inserter(read),
                   [](const WatchedInput& input) { return input.facts; });
    RemoveLeftCopies(session->target, read);
}

// A new file of bytes, made, synced, read back and checked.
CopyResult MakeNewFile(CopySession* session, const unsigned char* bytes, std::size_t size,
                       NewFile* file, CopyCheck check, void* context) {
    int error = 0;
    Kept kept;
    RemoveWhatWasLeft(session);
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
    RemoveWhatWasLeft(session);
    if (!CreateBeside(session->target, session->existing, session->program, &m_file, &m_kept,
                      &error) ||
        !SetLength(&m_file, session->inputFacts.size, &error))
        return m_failure = Failed(CopyFailure::kOutput, error);
    m_block.resize(kCopyBlockSize);
    m_inKernel = KernelSharesBlocks(m_input, &m_file);
    m_failure = Succeeded();
    return m_failure;
}

void StreamedCopy::Fail(CopyFailure failure, int error) {
    if (m_failure.failure == CopyFailure::kNone) m_failure = Failed(failure, error);
}

// The size bytes at position with the patches laid over them: bytes itself
// when none lies there.
const unsigned char* StreamedCopy::Patched(std::int64_t position, const unsigned char* bytes,
                                           std::size_t size) {
    const std::int64_t end = position + static_cast<std::int64_t>(size);
    const bool any = std::any_of(m_patches.begin(), m_patches.end(), [&](const FilePatch& patch) {
        return patch.offset < end && patch.offset + patch.size > position;
    });
    if (!any) return bytes;
    m_patched.assign(bytes, bytes + size);
    ApplyPatches(position, size, m_patches, m_patched.data());
    return m_patched.data();
}

// Takes the input's bytes at position, patched, into the digest; they are
// copied in the kernel in runs, or held and written in blocks once it
// cannot: a write call costs more than a copy.
void StreamedCopy::TakeFresh(std::int64_t position, const unsigned char* bytes, std::size_t size) {
    const unsigned char* laid = Patched(position, bytes, size);
    m_digest.Add(position, laid, size);
    if (!m_inKernel) m_pending.insert(m_pending.end(), laid, laid + size);
    m_taken = position + static_cast<std::int64_t>(size);
    if (m_taken - m_copied >= (m_inKernel ? kKernelRun : kCopyBlockSize)) CopyTaken();
}

// Reads up to size bytes of the input at position into the block; false
// when the read fails.
bool StreamedCopy::ReadAt(std::int64_t position, std::size_t size, std::size_t* got) {
    *got = 0;
    if (position != m_inputAt && !SeekStream(m_input, position)) {
        m_inputAt = -1;
        Fail(CopyFailure::kInputRead, errno != 0 ? errno : EIO);
        return false;
    }
    int error = 0;
    *got = ReadFromStream(m_input, m_block.data(), size, &error);
    m_inputAt = error == 0 ? position + static_cast<std::int64_t>(*got) : -1;
    if (error != 0) Fail(CopyFailure::kInputRead, error);
    return error == 0;
}

// Copies the taken bytes that are not in the new file yet: inside the kernel
// while it can, the rest read and written here; then the patches over them.
void StreamedCopy::CopyTaken() {
    if (m_failure.failure != CopyFailure::kNone || m_copied >= m_taken) return;
    const std::int64_t from = m_copied;
    int error = 0;
    if (!m_pending.empty()) {
        if (!WriteAt(&m_file, from, m_pending.data(), m_pending.size(), &error))
            Fail(CopyFailure::kOutput, error);
        m_copied = m_taken;
        m_pending.clear();
        return;
    }
    if (m_inKernel)
        m_copied += CopyInKernel(m_input, &m_file, m_copied, m_taken - m_copied, &error);
    // Another file system, an old kernel or a failed call: the copy goes on
    // here, and says what failed of it.
    if (error != 0) m_inKernel = false;
    WritePatches(from, m_copied);
    while (!m_inKernel && m_failure.failure == CopyFailure::kNone && m_copied < m_taken) {
        const std::int64_t wanted = std::min<std::int64_t>(m_taken - m_copied, kCopyBlockSize);
        std::size_t got = 0;
        if (!ReadAt(m_copied, static_cast<std::size_t>(wanted), &got)) return;
        const unsigned char* laid = Patched(m_copied, m_block.data(), got);
        if (!WriteAt(&m_file, m_copied, laid, got, &error)) Fail(CopyFailure::kOutput, error);
        m_copied += static_cast<std::int64_t>(got);
        if (got < static_cast<std::size_t>(wanted)) break;  // the read-back tells
    }
    // Cut short: the input ends before what was taken of it, which the
    // read-back finds.
    m_copied = m_taken;
}

// Writes the patches over the bytes from to to of the new file.
void StreamedCopy::WritePatches(std::int64_t from, std::int64_t to) {
    for (const FilePatch& patch : m_patches) {
        const std::int64_t start = std::max(patch.offset, from);
        const std::int64_t end = std::min(patch.offset + patch.size, to);
        int error = 0;
        if (start < end && !WriteAt(&m_file, start, patch.bytes + (start - patch.offset),
                                    static_cast<std::size_t>(end - start), &error))
            Fail(CopyFailure::kOutput, error);
    }
}

void StreamedCopy::AddPatch(const FilePatch& patch) {
    const std::int64_t end = std::min(patch.offset + patch.size, m_taken);
    // Behind what was taken: the digest takes the patch in place of what it
    // took there, read again, and the new file gets it once the kernel has
    // copied what lies under it.
    if (m_failure.failure == CopyFailure::kNone && patch.offset < end) CopyTaken();
    for (std::int64_t at = patch.offset; m_failure.failure == CopyFailure::kNone && at < end;) {
        const auto size =
            static_cast<std::size_t>(std::min<std::int64_t>(end - at, kCopyBlockSize));
        std::size_t got = 0;
        if (!ReadAt(at, size, &got)) return;
        // Cut short since it was taken.
        if (got < size) return Fail(CopyFailure::kInputChanged, 0);
        ApplyPatches(at, size, m_patches, m_block.data());
        const unsigned char* bytes = patch.bytes + (at - patch.offset);
        m_digest.Replace(at, m_block.data(), bytes, size);
        int error = 0;
        if (!WriteAt(&m_file, at, bytes, size, &error)) Fail(CopyFailure::kOutput, error);
        at += static_cast<std::int64_t>(size);
    }
    m_patches.push_back(patch);
}

void StreamedCopy::Take(std::int64_t position, const unsigned char* bytes, int size) {
    if (m_failure.failure != CopyFailure::kNone) return;
    // What the caller skipped is read here; what it reads again is had.
    if (position > m_taken) ReadOn(position);
    const std::int64_t from = std::max(position, m_taken);
    const std::int64_t end = position + size;
    if (m_failure.failure != CopyFailure::kNone || from >= end) return;
    TakeFresh(from, bytes + (from - position), static_cast<std::size_t>(end - from));
}

// Reads and takes the input on from what was taken to upTo, or to its end.
void StreamedCopy::ReadOn(std::int64_t upTo) {
    while (m_failure.failure == CopyFailure::kNone && m_taken < upTo) {
        const std::int64_t wanted = std::min<std::int64_t>(upTo - m_taken, kCopyBlockSize);
        std::size_t got = 0;
        if (!ReadAt(m_taken, static_cast<std::size_t>(wanted), &got)) return;
        TakeFresh(m_taken, m_block.data(), got);
        if (got < static_cast<std::size_t>(wanted)) return;  // the input's end
    }
}

CopyResult StreamedCopy::Finish(CopyCheck check, void* context, BlockCheck blockCheck) {
    ReadOn(INT64_MAX);
    CopyTaken();
    CopyResult result = m_failure;
    int error = 0;
    if (result.failure == CopyFailure::kNone && !SetLength(&m_file, m_taken, &error))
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

void CopyDigest::Sum(std::int64_t position, const unsigned char* bytes, std::size_t size,
                     std::uint64_t* sum, std::uint64_t* weighed) const {
    std::uint64_t plain = 0;
    std::uint64_t weights = 0;
    auto at = static_cast<std::uint64_t>(position);
    std::size_t i = 0;
    // A byte adds itself in its lane of the 32-bit word its place falls in:
    // with 32 bits to spare above every lane, no two changed bytes of a file
    // under 16 GiB can cancel each other in both sums.
    const auto takeByte = [&](unsigned char byte) {
        const std::uint64_t word = std::uint64_t{byte} << (8 * (at % 4));
        plain += word;
        weights += (at / 4 + 1) * word;
        ++at;
    };
    for (; i < size && at % 8 != 0; ++i)
        takeByte(bytes[i]);
    for (; i + 8 <= size; i += 8, at += 8) {
        const std::uint64_t word = LoadLittleEndian64(bytes + i);
        const std::uint64_t low = word & 0xFFFFFFFFu;
        const std::uint64_t high = word >> 32;
        plain += low + high;
        weights += (at / 4 + 1) * low + (at / 4 + 2) * high;
    }
    for (; i < size; ++i)
        takeByte(bytes[i]);
    *sum = plain;
    *weighed = weights;
}

void CopyDigest::Add(std::int64_t position, const unsigned char* bytes, std::size_t size) {
    std::uint64_t sum = 0;
    std::uint64_t weighed = 0;
    Sum(position, bytes, size, &sum, &weighed);
    m_sum += sum;
    m_weighed += weighed;
    m_length += size;
}

void CopyDigest::Replace(std::int64_t position, const unsigned char* old,
                         const unsigned char* bytes, std::size_t size) {
    std::uint64_t sum = 0;
    std::uint64_t weighed = 0;
    Sum(position, old, size, &sum, &weighed);
    m_sum -= sum;
    m_weighed -= weighed;
    Sum(position, bytes, size, &sum, &weighed);
    m_sum += sum;
    m_weighed += weighed;
}
