// The words for what the file systems' readers find wrong (filesystems/
// disk_files.h): a file system's problem, and an entry's chain's, as ls, get
// and the refusals of put and rm say them.
#ifndef D88_WORDS_FS_WORDS_H
#define D88_WORDS_FS_WORDS_H

#include <string>

#include "filesystems/disk_files.h"

// "FAT copy 2 differs from FAT copy 1", "its cluster chain loops back to
// cluster 3, after 1 of the 3 clusters its size needs".
std::string ProblemText(const FsProblem& problem);

#endif
