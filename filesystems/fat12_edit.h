// Changes to a FAT12 file system, planned as the new bytes of the logical
// sectors they touch: a file written as an 8.3 entry, or files removed as
// DOS removes them. Every copy of the FAT is kept in step; clusters are
// taken in order, skipping any whose sectors are not good copies.
#ifndef D88_FILESYSTEMS_FAT12_EDIT_H
#define D88_FILESYSTEMS_FAT12_EDIT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "filesystems/fat12.h"

// The new bytes of each logical sector a change writes.
using SectorEdits = std::map<int, std::vector<unsigned char>>;

enum class EditOutcome { kDone, kNoRoom, kFolderFull, kIsFolder };

struct FatEditor {
    D88Image& disk;
    const DiskFiles& files;
    FatVolume volume;  // its table changes as the plan goes
    SectorEdits edits;
};

// Why a name is no 8.3 name put can write: a part too long or empty, or a
// character no 8.3 name holds, whole as UTF-8 spells it.
struct NameFault {
    bool length = false;
    std::string character;
};

// The 11 bytes of an 8.3 name for name ("game.bas": "GAME    BAS"),
// upper-cased; false with *fault set when it does not fit.
bool MakeShortName(const std::string& name, unsigned char out[11], NameFault* fault);

// The name as ls shows those 11 bytes: "GAME.BAS", and "X" for "x.", as DOS
// stores it.
std::string ShortNameText(const unsigned char name[11]);

// Plans bytes as the file name (the 11 bytes of an 8.3 name) in folder (an
// entry index of files, or -1 for the root), replacing a file of that name
// there, dated date and time (FAT's packed fields). A full folder grows by a
// cluster; the root, which cannot, is kFolderFull. On kNoRoom, *room is
// what can be had: the good free clusters' bytes and the replaced file's.
EditOutcome PlanFatPut(FatEditor* editor, int folder, const unsigned char name[11],
                       const std::vector<unsigned char>& bytes, unsigned date, unsigned time,
                       std::int64_t* room);

// Plans the removal of the file entry index: its clusters freed, it and its long-name
// entries marked deleted.
void PlanFatRemove(FatEditor* editor, int index);

#endif
