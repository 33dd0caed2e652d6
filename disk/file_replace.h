// The platform's part of replacing a file safely: a new file made beside the
// target, written, synced, and renamed over it, and the folder synced. The
// reader's other platform edge, opening, is file_open.h.
#ifndef D88_DISK_FILE_REPLACE_H
#define D88_DISK_FILE_REPLACE_H

#include <cstddef>
#include <cstdint>
#include <string>

// What the writer needs to know of a file: whether it is there, what it is,
// which file it is, and whether it changed.
struct FileFacts {
    bool exists;
    bool regular;
    bool folder;
    std::uint64_t device;
    std::uint64_t inode;  // with device, names the file; 0 on Windows
    std::int64_t size;
    std::int64_t modified;  // in the platform's finest unit
    unsigned mode;          // permission bits, for a copy that replaces it
};

// Facts of the file path names, following symbolic links; false, with errno
// set, when it cannot be told (exists is false when it is not there).
bool GetFileFacts(const char* path, FileFacts* facts);

// The file a write to path replaces: path itself, or, when it is a symbolic
// link, the file it points to, so that the link stays.
std::string ReplacedPath(const char* path);

// Whether two paths name the same file.
bool SameFile(const FileFacts& a, const FileFacts& b);

// A new file being written beside its target.
struct NewFile {
    std::intptr_t handle = -1;
    std::string path;
};

// Creates a new file, exclusively, in target's folder, with mode (or the
// platform's default less the umask when target does not exist). False with
// error set when it cannot be made.
bool CreateBeside(const std::string& target, const FileFacts& existing, NewFile* file, int* error);
bool WriteAll(NewFile* file, const void* bytes, std::size_t size, int* error);
// Flushes the file to the disk and closes it.
bool SyncAndClose(NewFile* file, int* error);
// Closes the file if it is open and removes it.
void Discard(NewFile* file);
// Renames file over target, in one step.
bool ReplaceWith(NewFile* file, const std::string& target, int* error);
// Makes the rename itself last: syncs the folder that holds target.
bool SyncFolderOf(const std::string& target, int* error);

#endif
