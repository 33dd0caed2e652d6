// Figures for the reader, nothing asserted.
#include <benchmark/benchmark.h>

#include <vector>

#include "disk/d88_image.h"
#include "tests/support/d88_builder.h"
#include "tests/support/files.h"

namespace {

// Opening a file of 64 full disks: the index reads one header per image.
void BM_OpenAndIndex64Images(benchmark::State& state) {
    ScratchDir dir;
    const Bytes disk = StandardDisk(60).Build();
    WriteFile(dir / "many.d88", Join(std::vector<Bytes>(kMaxImages, disk)));
    const std::string path = dir / "many.d88";
    D88Image image;
    for (auto _ : state) {
        bool opened = image.Open(path.c_str());
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_OpenAndIndex64Images);

// The PROG block: twelve sectors over three tracks and both sides.
void BM_ReadSectorsProg(benchmark::State& state) {
    ScratchDir dir;
    WriteFile(dir / "disk.d88", StandardDisk(60).Build());
    D88Image image;
    const std::string path = dir / "disk.d88";
    image.Open(path.c_str());
    image.SelectImage(0);
    image.SetSectorRange(1, 5);
    static unsigned char buffer[12288];
    for (auto _ : state) {
        int got = image.ReadSectors(8, 4, 0, 3, 3, buffer, sizeof buffer);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 12288);
}
BENCHMARK(BM_ReadSectorsProg);

}  // namespace

BENCHMARK_MAIN();
