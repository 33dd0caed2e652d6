// The d88cut command: cuts the program and the four music blocks out of the
// first disk image of a D88 file into files in the current directory.
#ifndef D88_TOOL_D88CUT_H
#define D88_TOOL_D88CUT_H

// The sector numbers of every track of the disk d88cut is made for.
constexpr int kCutFirstSector = 1;
constexpr int kCutLastSector = 5;

// One block that d88cut cuts: the file it goes to, the address of its first
// sector, and its length in bytes. Its sectors follow one another as
// D88Image::StepAddress steps, with the sector range above.
struct CutBlock {
    char name[8];
    int track;
    int c;
    int h;
    int r;
    int n;
    int length;
};

// Writes up to max of the blocks, PROG first and then MUS00 to MUS03, as
// RunD88Cut cuts them; returns how many.
int GetCutBlocks(CutBlock* blocks, int max);

// Returns the exit code: 1 for a usage error or a file that cannot be opened,
// 0 otherwise, whatever the disk held.
int RunD88Cut(int argc, char* argv[]);

#endif
