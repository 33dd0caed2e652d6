/*
 * Makes a patched copy of a file and puts it in place of the output only once it has proved good.
 * WritePatchedCopy settles the target and opens the input; WriteThroughNewFile then copies, syncs,
 * reads back, checks, and renames. Writing and reading back lay the same patches over the input
 * block by block through ApplyPatches, so that both follow one plan. The block buffers are shared
 * by all calls, so two copies must not run at the same time.
 */
#include "disk/patched_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "disk/file_open.h"
#include "disk/file_replace.h"

namespace {

constexpr int kCopyBlockSize = 0x10000;

unsigned char g_block[kCopyBlockSize];
unsigned char g_written[kCopyBlockSize];

// Lays over the block of length bytes at position what the patches put there.
void ApplyPatches(std::int64_t position, int length, const FilePatch* patches, int count,
                  unsigned char* block) {
    const std::int64_t end = position + length;
    for (int i = 0; i < count; ++i) {
        const FilePatch& patch = patches[i];
        // Cuts the patch to the part inside this block. With a block of 65536 bytes at 65536 and a
        // patch of 10 bytes at 65530, from is 65536 and to is 65540: bytes 6 to 9 of the patch go
        // to the block's start, the first 6 having gone into the block before.
        std::int64_t from = patch.offset > position ? patch.offset : position;
        std::int64_t to = patch.offset + patch.size < end ? patch.offset + patch.size : end;
        // The patch lies wholly outside this block. Where patches overlap, the later one in the
        // array wins.
        if (from >= to) continue;
        std::memcpy(block + (from - position), patch.bytes + (from - patch.offset),
                    static_cast<std::size_t>(to - from));
    }
}

int ReadBlock(std::FILE* stream) {
    return static_cast<int>(std::fread(g_block, 1, kCopyBlockSize, stream));
}

CopyResult Failed(CopyFailure failure, int error) {
    return CopyResult{failure, error};
}

// Streams input into file with the patches laid over it.
CopyResult Copy(std::FILE* input, NewFile* file, const FilePatch* patches, int count) {
    std::int64_t position = 0;
    for (int got; (got = ReadBlock(input)) > 0; position += got) {
        ApplyPatches(position, got, patches, count, g_block);
        int error = 0;
        if (!WriteAll(file, g_block, static_cast<std::size_t>(got), &error))
            return Failed(CopyFailure::kOutput, error);
    }
    // fread gives 0 at the end of the file and on an error alike; only ferror tells a whole copy
    // from one cut short.
    if (std::ferror(input) != 0) return Failed(CopyFailure::kInput, errno);
    return Failed(CopyFailure::kNone, 0);
}

// Whether the file at path holds exactly the input with the patches laid
// over it, read through a descriptor of its own.
bool ReadsBackAsPlanned(const char* path, std::FILE* input, const FilePatch* patches, int count) {
    std::FILE* copy = OpenFileForReading(path);
    if (copy == nullptr) return false;
    // Copy left the input at its end, so it is read again from the start.
    bool same = std::fseek(input, 0, SEEK_SET) == 0;
    std::int64_t position = 0;
    while (same) {
        int got = ReadBlock(input);
        int back = static_cast<int>(std::fread(g_written, 1, kCopyBlockSize, copy));
        ApplyPatches(position, got, patches, count, g_block);
        // A copy that is shorter or longer differs in its count. For an input of exactly 65536
        // bytes a second round reads 0 from both, which compares equal and ends the loop.
        same = got == back && std::memcmp(g_block, g_written, static_cast<std::size_t>(got)) == 0;
        if (got < kCopyBlockSize) break;
        position += got;
    }
    // A read error also looks like a short last block, so both streams are asked.
    same = same && std::ferror(input) == 0 && std::ferror(copy) == 0;
    std::fclose(copy);
    return same;
}

bool Unchanged(const FileFacts& before, const FileFacts& after) {
    return after.exists && after.size == before.size && after.modified == before.modified;
}

// Closes input before the rename: Windows cannot replace a file that is
// open, and the input may be the target.
CopyResult WriteThroughNewFile(const char* inputPath, std::FILE* input, const std::string& target,
                               const FileFacts& existing, const FilePatch* patches, int count,
                               CopyCheck check, void* context) {
    // Taken before the first byte is copied, so that a change during the copy shows in the later
    // comparison.
    FileFacts before;
    NewFile file;
    int error = 0;
    if (!GetFileFacts(inputPath, &before)) {
        std::fclose(input);
        return Failed(CopyFailure::kInput, errno);
    }
    if (!CreateBeside(target, existing, &file, &error)) {
        std::fclose(input);
        return Failed(CopyFailure::kOutput, error);
    }
    CopyResult result = Copy(input, &file, patches, count);
    // Each step runs only while result is still kNone, so the first failure is the one reported.
    // The new file must be closed before it is read back, since Windows holds it unshared until
    // then.
    if (result.failure == CopyFailure::kNone && !SyncAndClose(&file, &error))
        result = Failed(CopyFailure::kOutput, error);
    if (result.failure == CopyFailure::kNone &&
        (!ReadsBackAsPlanned(file.path.c_str(), input, patches, count) ||
         (check != nullptr && !check(file.path.c_str(), context))))
        result = Failed(CopyFailure::kReadBack, 0);
    FileFacts after;
    // Asked after the read-back and the caller's check, so that the time they take is covered too.
    if (result.failure == CopyFailure::kNone &&
        (!GetFileFacts(inputPath, &after) || !Unchanged(before, after)))
        result = Failed(CopyFailure::kInputChanged, 0);
    std::fclose(input);
    if (result.failure == CopyFailure::kNone && !ReplaceWith(&file, target, &error))
        result = Failed(CopyFailure::kOutput, error);
    if (result.failure != CopyFailure::kNone) {
        // Also closes the new file when Copy failed before SyncAndClose could run.
        Discard(&file);
        return result;
    }
    // The rename has already happened, so a failure here is reported with the new file in place,
    // and nothing remains to discard.
    if (!SyncFolderOf(target, &error)) return Failed(CopyFailure::kOutput, error);
    return result;
}

}  // namespace

CopyResult WritePatchedCopy(const char* input, const char* output, const FilePatch* patches,
                            int count, CopyCheck check, void* context) {
    // Links are resolved first, so that the new file is made in the folder of the real file and
    // the rename does not replace the link.
    const std::string target = ReplacedPath(output);
    FileFacts existing;
    if (!GetFileFacts(target.c_str(), &existing)) return Failed(CopyFailure::kOutput, errno);
    // An absent target is fine and will be created. The error is EISDIR for a folder and 0 for
    // other kinds, which have no errno of their own.
    if (existing.exists && !existing.regular)
        return Failed(CopyFailure::kOutputKind, existing.folder ? EISDIR : 0);
    std::FILE* stream = OpenFileForReading(input);
    if (stream == nullptr) return Failed(CopyFailure::kInput, errno);
    return WriteThroughNewFile(input, stream, target, existing, patches, count, check, context);
}
