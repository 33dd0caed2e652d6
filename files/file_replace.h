// The platform's part of replacing a file safely: a new file made beside the
// target, written, synced, and renamed over it, the folder synced. The lock
// that keeps other writers out is target_lock.h, and the guard that a signal
// leaves nothing past is signal_guard.h; the reader's other platform edge,
// opening, is file_open.h.
#ifndef D88_FILES_FILE_REPLACE_H
#define D88_FILES_FILE_REPLACE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/target_lock.h"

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
    std::int64_t owner;     // user and group, for a copy that replaces it; -1 on Windows
    std::int64_t group;
    std::int64_t links;  // the names the file has
};

// Facts of the file path names, following symbolic links; false, with errno
// set, when it cannot be told (exists is false when it is not there).
bool GetFileFacts(const char* path, FileFacts* facts);

// Whether path names anything at all, a dangling symbolic link included.
bool NameExists(const char* path);

// The file a write to path replaces: path itself, or, when it is a symbolic
// link, the file it points to (whether or not that exists), so that the link
// stays.
std::string ReplacedPath(const char* path);

// Whether two paths name the same file.
bool SameFile(const FileFacts& a, const FileFacts& b);

// Whether the file and its bytes are still those that before describes: the
// same device and inode, size and modification time.
bool SameContents(const FileFacts& before, const FileFacts& after);

// Whether this process may write to the existing file target: its
// permissions and its file system allow it, and some write bit is set (a
// file that nobody may write is not replaced, by root either). False with
// error set otherwise.
bool MayWrite(const std::string& target, const FileFacts& facts, int* error);

// ".NAME" in target's folder, the start of every name a writer puts beside
// target, the lock file's too: a NAME too long for the folder's limit with
// an ending after it is cut at a character's start and told apart by a hash
// of the whole, the same for every writer of target.
std::string HiddenStem(const std::string& target);

#ifdef _WIN32
// A UTF-8 path as Windows names it, and a Windows error code as the errno
// that the tools word.
std::wstring WindowsName(const std::string& utf8);
int ErrnoOfWindowsError(unsigned long error);
#endif

// The programs whose new files beside a target a writer removes.
extern const char* const kWriterPrograms[];
extern const int kWriterProgramCount;

// Removes the new files that killed writers of target left beside it: only
// names as CreateBeside makes them for one of kWriterPrograms, and none that
// is one of the files read (a user may read a left copy back). Only for the
// holder of target's lock: no other writer of it is at work. One that
// cannot be removed stays, unread, for the next writer to try.
void RemoveLeftCopies(const std::string& target, const std::vector<FileFacts>& read);

// A new file being written beside its target.
struct NewFile {
    std::intptr_t handle = -1;
    std::string path;
};

// What of the file it replaces a new file could not take.
struct Kept {
    bool owner = true;
    bool group = true;
    // The mode, which a file system without modes (FAT through FUSE) cannot
    // set: its errno, or 0 when it was set.
    int modeError = 0;
    // The extended attributes (an ACL among them): the errno of the first
    // that could not be kept, or 0.
    int attributesError = 0;
};

// Creates a new file, exclusively, in target's folder, hidden and named for
// program, with the existing target's mode, owner, group and extended
// attributes (or the platform's default mode less the umask when target
// does not exist); what it could not keep goes to kept. The signal guard holds it until it is
// discarded or renamed. False with error set when it cannot be made.
bool CreateBeside(const std::string& target, const FileFacts& existing, const char* program,
                  NewFile* file, Kept* kept, int* error);
// A file's modification time in seconds since 1970, UTC.
std::int64_t ModifiedSeconds(const FileFacts& facts);

bool WriteAll(NewFile* file, const void* bytes, std::size_t size, int* error);
// Gives the file its length before or after it is written in pieces: the
// page's in-memory file system would otherwise grow it by copying it, holding
// a large disk twice. Does nothing where files grow in place.
bool SetLength(NewFile* file, std::int64_t length, int* error);
// Flushes the file to the disk and closes it.
bool SyncAndClose(NewFile* file, int* error);
// Closes the file if it is open and removes it, after a failure that the
// caller reports; one that cannot be removed is left for RemoveLeftCopies.
void Discard(NewFile* file);
// Renames file over target, in one step.
bool ReplaceWith(NewFile* file, const std::string& target, int* error);
// Makes the rename itself last: syncs the folder that holds target.
bool SyncFolderOf(const std::string& target, int* error);

#endif
