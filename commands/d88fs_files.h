// What every d88fs command reads first: the file system of one image, and
// the names of its entries as ls shows them and the user gives them.
#ifndef D88_TOOL_D88FS_FILES_H
#define D88_TOOL_D88FS_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "disk/d88_image.h"
#include "filesystems/disk_files.h"
#include "filesystems/fat12.h"
#include "words/out_buffer.h"

struct Run {
    D88Image disk;
    DiskFiles files;
    FatVolume fat;
    OutBuffer out{stdout};
};

// Opens file and reads the file system of its image index as type ("auto",
// "fat12", "n88"); false with the refusal printed when it holds none, or a
// read of it failed.
bool ReadFiles(Run& run, const char* file, int index, const std::string& type);

// "1,234,567".
std::string Grouped(std::int64_t value);

// The name as ls shows it and get names its file.
std::string ShownName(const DiskEntry& entry);

// The path, each folder's name shown as ls shows it.
std::string ShownPath(const DiskFiles& files, std::size_t index);

// A problem the read found, in words, its entries named as ls shows them.
std::string ProblemWords(const DiskFiles& files, const FsProblem& problem);

// The bytes of the file that its chain holds: its size, or less where the
// chain falls short of it.
std::int64_t HeldBytes(const DiskFiles& files, const DiskEntry& entry);

// The entry a user's name names, or -1: its path as ls shows it, or on FAT
// its 8.3 path in any case.
int FindEntry(const DiskFiles& files, const std::string& name);

// Whether a user's folder name names the root: "/", or slashes alone.
bool NamesRoot(const std::string& name);

// The file's bytes as the dump holds them, those its chain holds: its
// sectors read again in file order, zeros where a sector gives none.
std::vector<unsigned char> FileBytes(Run& run, const DiskEntry& entry);

#endif
