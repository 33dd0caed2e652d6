// Scratch folders and whole-file reads and writes for tests.
#ifndef D88_TESTS_SUPPORT_FILES_H
#define D88_TESTS_SUPPORT_FILES_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/d88_builder.h"

// A new empty folder under the system's temporary folder, removed with all
// it holds when the object goes.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// The path of a UTF-8 name, for std::filesystem.
std::filesystem::path PathOf(const std::string& utf8);

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

// The names of the entries of a folder, sorted.
std::vector<std::string> ListDir(const std::string& path);

// A file of pieces, each at its offset, with holes between them where the
// file system keeps holes: a file past 2 GiB that costs little room.
using FilePieces = std::vector<std::pair<std::int64_t, Bytes>>;
void WriteSparseFile(const std::string& path, const FilePieces& pieces);

// Whether the file system of folder has bytes free: where files cannot be
// sparse, a sparse file takes all of its length.
bool HasRoomFor(const std::string& folder, std::uintmax_t bytes);

// image (one D88 image) laid out at offset with gap bytes between its header
// and its tracks: every track table entry that names a track, and its
// disk_size, grow by gap.
FilePieces ImageWithGap(const Bytes& image, std::int64_t offset, std::int32_t gap);

Bytes ToBytes(const std::string& text);

// The lines of a text, split at each "\n"; the last is what follows the
// last "\n".
std::vector<std::string> SplitLines(const Bytes& text);

#endif
