// Scratch folders and whole-file reads and writes for tests.
#ifndef D88_TESTS_SUPPORT_FILES_H
#define D88_TESTS_SUPPORT_FILES_H

#include <filesystem>
#include <string>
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

Bytes ToBytes(const std::string& text);

// The lines of a text, split at each "\n"; the last is what follows the
// last "\n".
std::vector<std::string> SplitLines(const Bytes& text);

#endif
