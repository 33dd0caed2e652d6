/*
 * Gives tests a private folder and whole-file input and output on UTF-8 paths. ScratchDir hands
 * out path strings, PathOf turns them into filesystem paths for the other functions, and failures
 * to read or write are thrown as std::runtime_error.
 */
#include "tests/support/files.h"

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
        // The result is false if the folder already exists, and then another random name is tried.
        if (fs::create_directory(candidate)) {
            m_path = candidate.u8string();
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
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
    // Stream buffer iterators skip no white space, and an empty file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(PathOf(path)))
        names.push_back(entry.path().filename().u8string());
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::vector<std::string> SplitLines(const Bytes& text) {
    // Starting with one line keeps back() valid. "a\nb\n" gives "a", "b" and an empty string, and
    // empty text gives one empty line.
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
