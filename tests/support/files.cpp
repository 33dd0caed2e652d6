/*
 * Puts test data on disk in throwaway folders and reads it back as bytes, names or lines. Paths
 * travel as UTF-8 strings and go through PathOf where a file is opened. A file that cannot be
 * opened throws, so a test stops there instead of comparing wrong data. ImageWithGap only builds
 * pieces in memory; WriteSparseFile lays such pieces out as a file.
 */
#include "tests/support/files.h"

#include "disk/d88_layout.h"
#include "disk/little_endian.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("d88test-" + std::to_string(random()));
        // create_directory returns false for a folder that already exists, so a name already taken
        // leads to another try, not to a shared folder.
        if (fs::create_directory(candidate)) {
            m_path = candidate.u8string();
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir() {
    // The error_code overload reports a failure without throwing, which a destructor must not do.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

// Paths are UTF-8 in the tests, as in the programs, so that names in any
// script work on Windows too.
fs::path PathOf(const std::string& utf8) {
    return fs::u8path(utf8);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(PathOf(path)))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::vector<std::string> SplitLines(const Bytes& text) {
    // Starting with one empty line keeps back() valid: empty text gives one empty line, and "a\n"
    // gives "a" and an empty line.
    std::vector<std::string> lines(1);
    for (unsigned char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += static_cast<char>(c);
        }
    }
    return lines;
}

void WriteSparseFile(const std::string& path, const FilePieces& pieces) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    for (const auto& [offset, bytes] : pieces) {
        // Seeking past the end writes nothing by itself; the range skipped reads back as zeros.
        out.seekp(offset);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool HasRoomFor(const std::string& folder, std::uintmax_t bytes) {
    std::error_code error;
    const fs::space_info space = fs::space(PathOf(folder), error);
    // A failed query counts as no room.
    return !error && space.available >= bytes;
}

FilePieces ImageWithGap(const Bytes& image, std::int64_t offset, std::int32_t gap) {
    Bytes header(image.begin(), image.begin() + kImageHeaderSize);
    const auto grow = [gap](unsigned char* field) {
        const std::uint32_t value = static_cast<std::uint32_t>(ReadLE32(field)) + gap;
        for (int i = 0; i < 4; ++i)
            field[i] = static_cast<unsigned char>(value >> (8 * i));
    };
    grow(header.data() + kDiskSizeOffset);
    for (int t = 0; t < kMaxTracks; ++t) {
        unsigned char* entry = header.data() + kTrackTableOffset + kTrackEntrySize * t;
        // Zero means no track and must stay zero. With gap 0x1000 an entry of 0x2B0 becomes
        // 0x12B0; offset is not added, as entries count from the image's own start.
        if (ReadLE32(entry) != 0) grow(entry);
    }
    return {
        {offset, header},
        {offset + kImageHeaderSize + gap, Bytes(image.begin() + kImageHeaderSize, image.end())}};
}
