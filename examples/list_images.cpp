// A program of another project that uses the installed D88 reader: prints
// the name of each disk image in a D88 file.
//
//   list_images FILE
#include <cstdio>

#include "disk/d88_image.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: list_images FILE\n");
        return 1;
    }
    static D88Image disk;
    if (!disk.Open(argv[1])) {
        std::fprintf(stderr, "list_images: cannot open %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < disk.GetImageCount(); ++i) {
        if (disk.SelectImage(i)) std::printf("%d %s\n", i, disk.GetDiskName());
    }
    return 0;
}
