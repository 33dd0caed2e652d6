// The five blocks that d88cut cuts and d88put puts back: where each begins
// on the disk it is made for, and how long it is.
#ifndef D88_MODEL_CUT_BLOCKS_H
#define D88_MODEL_CUT_BLOCKS_H

// The sector numbers of every track of the disk d88cut is made for.
constexpr int kCutFirstSector = 1;
constexpr int kCutLastSector = 5;

// One block: the file it goes to, the address of its first sector, and its
// length in bytes. Its sectors follow one another as D88Image::StepAddress
// steps, with the sector range above.
struct CutBlock {
    char name[8];
    int track;
    int c;
    int h;
    int r;
    int n;
    int length;
};

// Writes up to max of the blocks, PROG first and then MUS00 to MUS03;
// returns how many.
int GetCutBlocks(CutBlock* blocks, int max);

#endif
