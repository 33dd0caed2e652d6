// The files on a disk image, as a file system's tables tell them: each entry
// with the sectors its bytes lie in, in file order, and each sector as the
// reader's walk of its track found and judged it. FAT12 (filesystems/fat12.h)
// and N88-DISK BASIC (filesystems/n88.h) fill it in; the programs word it.
#ifndef D88_FILESYSTEMS_DISK_FILES_H
#define D88_FILESYSTEMS_DISK_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "disk/d88_image.h"
#include "disk/sector_run.h"

enum class FsType { kNone, kFat12, kN88 };

enum class EntryKind { kFile, kDirectory, kLabel, kDeleted };

// What a file's sectors are worth, the first of these that holds over them.
enum class FileState { kBad, kDeleted, kShort, kMissing, kOk };

// N88-DISK BASIC's kinds of file.
enum class N88Type { kAscii, kBasic, kMachine };

// Where an entry's 32 or 16 bytes lie: a logical sector of the file system
// and the offset in it.
struct EntryPlace {
    int sector;
    int offset;
};

struct DiskEntry {
    std::string path;  // as ls shows it: folders joined by '/', in the name's bytes
    // The name's bytes as the disk spells them: "NAME.EXT" without padding,
    // Shift_JIS; or a long name, in UTF-8 (longName set).
    std::string name;
    bool longName = false;
    std::string shortName;                // the 8.3 name, "NAME.EXT" (FAT)
    std::vector<unsigned char> rawName;   // the entry's name bytes as stored
    std::vector<EntryPlace> longEntries;  // the long-name entries before it (FAT)
    EntryPlace place{};
    EntryKind kind = EntryKind::kFile;
    int depth = 0;  // 0 for the root's entries
    std::uint32_t size = 0;
    unsigned attributes = 0;
    unsigned date = 0;  // FAT's packed fields, 0 when none
    unsigned time = 0;
    N88Type type = N88Type::kAscii;
    unsigned load = 0;  // a machine-code file's load address (N88)
    int firstCluster = 0;
    std::vector<int> clusters;          // in chain order, as far as it goes
    std::vector<RunSector> sectors;     // that hold its bytes, in file order
    std::vector<std::string> problems;  // of its chain, in words
    FileState state = FileState::kOk;
};

struct DiskFiles {
    FsType type = FsType::kNone;
    int image = 0;
    int sectorSize = 0;
    int clusterSize = 0;  // bytes
    int clusters = 0;     // of the data area
    std::int64_t freeBytes = 0;
    int fatCopy = 0;                    // the copy of the FAT that was read, from 0
    std::vector<std::string> problems;  // of the file system as a whole, in words
    // Whether the tables are sound enough to write to: no cross-linked
    // chains, FAT copies alike, every table sector a good copy.
    bool writable = true;
    std::vector<DiskEntry> entries;  // folders before their contents, in table order
};

// The state of a file from its sectors, a chain that broke off or fell short
// counting as missing.
FileState StateOfSectors(const std::vector<RunSector>& sectors, bool chainBroken);

// "bad", "deleted", "short", "missing" or "ok".
const char* FileStateName(FileState state);

// Whether a sector read gave a good copy, whole, its ID met once.
inline bool IsGoodSector(const RunSector& sector) {
    return sector.found && sector.copies == 1 && sector.header.verdict.good;
}

// The copy of a table to read: the first whose sectors were all good copies
// (good), else the first. Each copy that is not whole, and each that differs
// from the one chosen, is a problem of files (null: none is said), which is
// then not writable; fatCopy says which was chosen.
int ChooseTableCopy(const std::vector<std::vector<unsigned char>>& copies,
                    const std::vector<bool>& good, DiskFiles* files);

// A name field's bytes without the spaces that pad it.
std::string TrimmedField(const unsigned char* bytes, int size);

// Reads the sector of ID (c, h, r, n) on track of disk's selected image into
// buf, size bytes, zeros where the copy gives none; record says what was met.
void ReadDiskSector(D88Image& disk, int track, int c, int h, int r, int n, unsigned char* buf,
                    int size, RunSector* record);

#endif
