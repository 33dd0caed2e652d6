// The words of d88fs put for what it refuses or changes of what it is given:
// a name no 8.3 name can be, a date FAT cannot hold.
#ifndef D88_WORDS_PUT_WORDS_H
#define D88_WORDS_PUT_WORDS_H

#include <string>
#include <vector>

#include "disk/sector_address.h"
#include "filesystems/fat12_edit.h"

// "an 8.3 name holds no ' '", "an 8.3 name has 1 to 8 characters, ...".
std::string NameFaultText(const NameFault& fault);

// put's warning for a date outside FAT's years, the date and time it took
// instead (FAT's packed fields): "SRC's date lies outside FAT's years, 1980
// to 2107; it is dated 2107-12-31 23:59:58".
std::string ClampedDateText(unsigned date, unsigned time);

// What a put or an rm does, as its refusal names it: "putting NAME",
// "removing A, B".
std::string PuttingWhat(const std::string& name);
std::string RemovingWhat(const std::vector<std::string>& names);

// put's and rm's refusals, each after "d88fs: ", the names as the console
// shows them: "sector 0,0,8,2 of track 0, which the change writes, is no good
// copy; nothing is written", "put and rm write FAT12 only; image 0 of F is
// N88-DISK BASIC", "image 0 of F has a problem, so nothing is written: WHY",
// "S is SRC: OUT must be another file; nothing is written", "N is no name put
// can write: WHY", "no room for N on image 0: 3,000 bytes needed, 0 free",
// "no room for N on image 0: the root folder has no free entry" (or "a
// folder has that name"), "image 0 of F has no file N; nothing is written",
// "N is a folder; rm removes files; nothing is written".
std::string NotGoodToWriteText(const SectorAddress& at);
std::string Fat12OnlyText(int image, const std::string& file);
std::string HasProblemText(int image, const std::string& file, const std::string& problem);
std::string OutIsSrcText(const std::string& path);
std::string NoNameText(const std::string& name, const NameFault& fault);
std::string NoRoomText(const std::string& name, int image, const std::string& needed,
                       const std::string& free);
std::string NoEntryText(const std::string& name, int image, bool folderHasName);
std::string NoFileToRemoveText(int image, const std::string& file, const std::string& name);
std::string IsFolderText(const std::string& name);

// What put and rm say they do: "putting ... N", "removing ... N".
std::string PuttingLine(const std::string& name);
std::string RemovingLine(const std::string& name);

#endif
