/* The floor for d88cut's job: reads the five blocks of examples/sample.d88 at
   offsets known in advance, with no parsing and no checks, and writes the same
   five files. What d88cut costs beyond this is the price of reading the
   format. */
#include <stdio.h>

enum { kImageHeader = 688, kSector = 1024, kSectorRecord = 16 + 1024, kTrack = 5 * kSectorRecord };

static long SectorOffset(int track, int sector) {
    return kImageHeader + (long)track * kTrack + (long)(sector - 1) * kSectorRecord + 16;
}

static void Cut(FILE* disk, const char* name, int track, int sector, int count) {
    static unsigned char buffer[12 * kSector];
    for (int i = 0; i < count; ++i) {
        fseek(disk, SectorOffset(track, sector), SEEK_SET);
        fread(buffer + i * kSector, 1, kSector, disk);
        if (sector == 5) {
            ++track;
            sector = 1;
        } else {
            ++sector;
        }
    }
    printf("cutting ... %s\n", name);
    FILE* out = fopen(name, "wb");
    fwrite(buffer, 1, (size_t)count * kSector, out);
    fclose(out);
}

int main(int argc, char* argv[]) {
    if (argc != 2) return 1;
    FILE* disk = fopen(argv[1], "rb");
    if (disk == NULL) return 1;
    Cut(disk, "PROG", 8, 3, 12);
    Cut(disk, "MUS00", 57, 1, 1);
    Cut(disk, "MUS01", 57, 2, 1);
    Cut(disk, "MUS02", 57, 3, 2);
    Cut(disk, "MUS03", 57, 5, 2);
    fclose(disk);
    return 0;
}
