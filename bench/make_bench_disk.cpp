// Writes a D88 file of 64 images, each with all 164 tracks of sectors 1 to 5.
//
//   make_bench_disk OUTPUT
#include <cstdio>
#include <vector>

#include "disk/d88_image.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_bench_disk OUTPUT\n");
        return 1;
    }
    const Bytes disk = StandardDisk(kMaxTracks).Build();
    WriteFile(argv[1], Join(std::vector<Bytes>(kMaxImages, disk)));
    return 0;
}
