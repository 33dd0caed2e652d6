/* The floor for d88ls's listing: a minimal C program that walks the same
   headers of a sound D88 file and prints the same lines, with no checks, no
   flags and no notes, as plainly as C allows: stdio streams, fseek past each
   sector's data, printf for each field. What d88ls costs beyond this is the
   price of its checks. */
#include <stdio.h>

static int Le16(const unsigned char* p) {
    return p[0] | p[1] << 8;
}
static long Le32(const unsigned char* p) {
    return (long)((unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 |
                  (unsigned long)p[3] << 24);
}

int main(int argc, char* argv[]) {
    static const char* const kLabels[] = {"2D", "2DD", "2HD", "1D", "1DD"};
    unsigned char header[688];
    unsigned char sector[16];
    long base = 0;
    if (argc != 2) return 1;
    FILE* disk = fopen(argv[1], "rb");
    if (disk == NULL) return 1;
    for (int image = 0; image < 64; ++image) {
        if (fseek(disk, base, SEEK_SET) != 0 || fread(header, 1, 688, disk) != 688) break;
        header[16] = 0;
        int media = header[0x1B];
        printf("image %d: name \"%s\" media 0x%02X", image, (const char*)header, media);
        if (media % 16 == 0 && media <= 0x40) printf(" %s", kLabels[media / 16]);
        printf(" size %ld\n", Le32(header + 0x1C));
        for (int track = 0; track < 164; ++track) {
            long offset = Le32(header + 0x20 + 4 * track);
            if (offset == 0) continue;
            fseek(disk, base + offset, SEEK_SET);
            printf("image %d track %d:", image, track);
            for (int i = 0;; ++i) {
                if (fread(sector, 1, 16, disk) != 16) break;
                int size = Le16(sector + 14);
                printf(" %d,%d,%d,%d=%d", sector[0], sector[1], sector[2], sector[3], size);
                fseek(disk, size, SEEK_CUR);
                if (i + 1 >= Le16(sector + 4)) break;
            }
            putchar('\n');
        }
        base += Le32(header + 0x1C);
    }
    fclose(disk);
    return 0;
}
