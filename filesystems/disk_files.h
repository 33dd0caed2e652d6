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

// What is wrong with a file system, or with one entry's chain, as fsck.fat
// -n would find it: a fact with the numbers it needs; words/fs_words.h
// words it. Entries are named by their index in DiskFiles::entries, -1
// being the root folder.
enum class ProblemKind {
    // An entry's cluster chain: these come first.
    kChainStartsOff,         // cluster: its first, past the disk
    kChainStartsReserved,    // cluster: its first, one that holds no data (FAT's 1)
    kChainLoops,             // cluster: met again
    kChainReachesFree,       // cluster: in the chain, its own table entry says free
    kChainReachesBad,        // ... says bad
    kChainReachesReserved,   // ... says reserved
    kChainReachesNoCluster,  // ... names no cluster
    kChainLeaves,            // cluster, to: it points past the disk
    kChainRunsInto,          // cluster, other: another entry's chain holds it
    kChainEmpty,             // a size and no cluster
    kChainEnds,              // cluster: the last, short of the size
    kChainRunsOn,            // more clusters than the size needs
    // The file system as a whole.
    kTableCopyNotGood,        // cluster: a FAT copy, from 0, on a sector that is no good copy
    kTableCopiesDiffer,       // cluster, to: a copy differs from the copy read
    kSharedCluster,           // entry, other, cluster: two chains hold it
    kFolderLoops,             // entry, other, cluster: a folder's chain runs into its own folder's
    kFolderNotGood,           // entry: a sector of the folder is no good copy
    kFolderTooDeep,           // entry, cluster: the folders it lies below
    kFolderDotsLie,           // entry: the folder; cluster: its slot, 0 ('.') or 1 ('..')
    kOrphanLongName,          // entry: the folder; cluster, to: the sector and offset
    kDirectorySectorNotGood,  // cluster: the sector (N88)
};

struct FsProblem {
    explicit FsProblem(ProblemKind k, int c = 0, int t = 0) : kind(k), cluster(c), to(t) {}
    ProblemKind kind;
    int cluster;
    int to;
    // A chain's clusters got and those its size needs (-1: not said; got
    // alone: a chain that has no size to need, as N88's).
    int got = -1;
    int needed = -1;
    int entry = -1;
    int other = -1;
};

// Whether the problem is one of an entry's chain.
bool IsChainProblem(ProblemKind kind);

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
    std::vector<int> clusters;        // in chain order, as far as it goes
    std::vector<RunSector> sectors;   // that hold its bytes, in file order
    int parent = -1;                  // the folder's entry index, -1 for the root
    std::vector<FsProblem> problems;  // of its chain
    FileState state = FileState::kOk;
};

struct DiskFiles {
    FsType type = FsType::kNone;
    int image = 0;
    int sectorSize = 0;
    int clusterSize = 0;  // bytes
    int clusters = 0;     // of the data area
    std::int64_t freeBytes = 0;
    int fatCopy = 0;                  // the copy of the FAT that was read, from 0
    std::vector<FsProblem> problems;  // of the file system as a whole
    std::vector<DiskEntry> entries;   // folders before their contents, in table order
};

// Every problem the read found: the file system's, then each entry's chain's
// with its entry set (a chain that runs into another's is named once, by
// the file system's kSharedCluster or kFolderLoops, which a reader adds with
// it). None: sound enough to write to.
std::vector<FsProblem> AllProblems(const DiskFiles& files);

// The tree of folders, by each entry's parent: whether an entry of folder
// parent lies below folder (in it, or in a folder below it; every entry lies
// below the root, -1), and the entries below folder in table order: those
// directly in it, or all below it when recursive.
bool LiesBelow(const DiskFiles& files, int parent, int folder);
std::vector<std::size_t> EntriesBelow(const DiskFiles& files, int folder, bool recursive);

// ASCII's letters in one case, every other byte as it is.
char AsciiUpper(char c);
std::string AsciiUpper(std::string text);
std::string AsciiLower(std::string text);

// Takes the clusters of entry index, about to be added to files, as its own
// in owner (for each cluster the entry whose chain holds it, or -1). A chain
// that runs into another's clusters breaks off there, as *problem says, the
// two named in a problem of files (a folder's chain that runs into a folder
// it lies in, a loop): which file the shared clusters hold is not known, and
// no cluster is read for two entries, however the chains cross.
bool ClaimClusters(DiskFiles* files, std::vector<int>* owner, int index, DiskEntry* entry,
                   FsProblem* problem);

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
// from the one chosen, is a problem of files (null: none is said); fatCopy
// says which was chosen.
int ChooseTableCopy(const std::vector<std::vector<unsigned char>>& copies,
                    const std::vector<bool>& good, DiskFiles* files);

// A name field's bytes without the spaces that pad it.
std::string TrimmedField(const unsigned char* bytes, int size);

// Reads the sector of ID (c, h, r, n) on track of disk's selected image into
// buf, size bytes, zeros where the copy gives none; record says what was met.
void ReadDiskSector(D88Image& disk, int track, int c, int h, int r, int n, unsigned char* buf,
                    int size, RunSector* record);

#endif
