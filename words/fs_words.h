// The words for what the file systems' readers find wrong (filesystems/
// disk_files.h): a file system's problem, and an entry's chain's, as ls, get
// and the refusals of put and rm say them.
#ifndef D88_WORDS_FS_WORDS_H
#define D88_WORDS_FS_WORDS_H

#include <string>

#include "disk/sector_address.h"
#include "filesystems/disk_files.h"

// "FAT copy 2 differs from FAT copy 1", "its cluster chain loops back to
// cluster 3, after 1 of the 3 clusters its size needs". name and other are
// the problem's entry and other entry as ls shows them; a chain's problem
// with a name is said of it ("BIG.BIN: its cluster chain ...").
std::string ProblemText(const FsProblem& problem, const std::string& name,
                        const std::string& other);

// The line plain ls ends with for each problem: "problem: TEXT\n".
std::string ProblemLine(const std::string& text);

// get's warning that a file's chain holds less than its size: "its chain
// holds 2,048 of its 3,000 bytes; only those are written", the counts as
// ls shows them.
std::string ShortChainText(const std::string& held, const std::string& size);

// A message of d88fs on standard error: "PROGRAM: TEXT", and a warning of
// a file: "PROGRAM: warning: NAME: TEXT".
void PrintFsMessage(const char* program, const std::string& text);
void PrintFsWarning(const char* program, const std::string& name, const std::string& text);

// "image 0 of F has no folder N", "image 0 of F has no file N", the names as
// the console shows them.
std::string NoFolderText(int image, const std::string& file, const std::string& name);
std::string NoFileText(int image, const std::string& file, const std::string& name);

// d88fs's other refusals and failures, the names as the console shows them:
// "unknown command C", "-i takes an image number from 0 to 63, not V", "-t
// takes fat12, n88 or auto, not V", "F holds no image 5 (it holds 1)",
// "image 0 of F holds no file system d88fs reads (FAT12, N88-DISK BASIC)",
// "cannot create P: WHY", "cannot write P: WHY".
std::string UnknownCommandText(const std::string& command);
std::string BadImageText(int last, const std::string& value);
std::string BadTypeText(const std::string& value);
std::string NoImageText(const std::string& file, int image, int count);
std::string NoFileSystemText(int image, const std::string& file);
std::string CannotCreateText(const std::string& path, const char* why);
std::string CannotWriteText(const std::string& path, const char* why);

// What get says it does: "getting ... P".
std::string GettingLine(const std::string& path);

// get's and cat's warnings of a sector: "sector 0,0,3,2 of track 0 is
// missing", "... is short (100 of 512 bytes)".
std::string MissingSectorText(const SectorAddress& at);
std::string ShortSectorText(const SectorAddress& at, int bytes, int size);

#endif
