// d88fs put and rm: a FAT12 file system changed in a copy of the D88 file,
// written as d88put writes, through the one safe copy: only sector data
// changes, never a header, a size or an offset.
#ifndef D88_TOOL_D88FS_WRITE_H
#define D88_TOOL_D88FS_WRITE_H

#include <vector>

struct FsWrite {
    const char* file;
    const char* out;
    int image;
    const char* type;
    bool dryRun;
    std::vector<const char*> operands;  // put: SRC [NAME]; rm: NAME...
};

int RunFsPut(const FsWrite& write);
int RunFsRemove(const FsWrite& write);

#endif
