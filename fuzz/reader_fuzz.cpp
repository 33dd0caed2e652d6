// Opens the input as a D88 file and drives every operation of the reader with
// addresses and sizes drawn from the input's tail. Buffers are allocated at
// the exact size asked for, so that AddressSanitizer sees any write past them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "disk/d88_image.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string g_path;

// Makes one read of a single sector and two of a run with the same drawn address, the second run
// recorded. The ranges reach past what a header byte can hold, so impossible addresses are tried
// too.
void ReadSomeSectors(D88Image& image, FuzzedDataProvider& input) {
    int track = input.ConsumeIntegralInRange(-2, 166);
    int c = input.ConsumeIntegralInRange(-1, 256);
    int h = input.ConsumeIntegralInRange(-1, 2);
    int r = input.ConsumeIntegralInRange(-1, 256);
    int n = input.ConsumeIntegralInRange(-2, 25);
    int size = input.ConsumeIntegralInRange(-1, 70000);
    // A size of -1 or 0 gets an empty buffer, while the reader is still told the size as drawn.
    std::vector<unsigned char> buffer(size > 0 ? static_cast<size_t>(size) : 0);
    // The mask turns a negative n into a byte, -1 into 255 and -2 into 254; ReadSectors below gets
    // n as drawn.
    int got = image.ReadSector(track, c, h, r, n & 0xFF, buffer.data(), size);
    // One sector gives at most 0xFFFF bytes. A run has no such limit, since its size can be drawn
    // up to 70000.
    Check(got >= 0 && got <= (size > 0 ? size : 0) && got <= 0xFFFF, "ReadSector's count");
    got = image.ReadSectors(track, c, h, r, n, buffer.data(), size);
    Check(got >= 0 && got <= (size > 0 ? size : 0), "ReadSectors' count");

    // The same run again, recorded: the same count, and a record that adds
    // up to what was delivered.
    static RunSector sectors[64];
    SectorRun run{sectors, input.ConsumeIntegralInRange(0, 64), 0, 0};
    Check(image.ReadSectors(track, c, h, r, n, buffer.data(), size, &run) == got,
          "a record changes nothing");
    // The returned count may be the smaller: delivered also counts what a short last sector gave.
    Check(run.delivered >= got && run.delivered <= (size > 0 ? size : 0), "bytes delivered");
    // The count can pass the capacity, as sectors reached beyond it are counted but not recorded.
    // The sum is complete, and the indexing stays in the array, only when all of them fit.
    if (run.count <= run.capacity) {
        int sum = 0;
        for (int i = 0; i < run.count; ++i) {
            Check(sectors[i].bytes >= 0 && (sectors[i].found || sectors[i].bytes == 0),
                  "a missing sector gives nothing");
            Check(!sectors[i].found || sectors[i].copies >= 1, "a found sector is one copy");
            sum += sectors[i].bytes;
        }
        Check(sum == run.delivered, "the record adds up");
    }
}

void ListTrack(D88Image& image, FuzzedDataProvider& input) {
    int track = input.ConsumeIntegralInRange(-2, 166);
    int len = input.ConsumeIntegralInRange(-1, 1100);
    // An ID takes 4 bytes, so a length of 1099 gives 274 IDs, or 1096 bytes: writing a part of an
    // ID into the last 3 would overrun the buffer.
    std::vector<SectorId> ids(len > 0 ? static_cast<size_t>(len) / 4 : 0);
    int bytes = image.ReadTrackIds(track, ids.data(), len);
    Check(bytes >= 0 && bytes % 4 == 0 && bytes <= (len > 0 ? len : 0), "ReadTrackIds' count");

    int count = input.ConsumeIntegralInRange(0, 300);
    std::vector<SectorInfo> listed(static_cast<size_t>(count));
    int into = 0;
    int found = image.ReadTrackSectors(track, listed.data(), count, &into);
    Check(found >= 0 && found <= count, "ReadTrackSectors' count");
    // The value -1 means that the walk ran into no other track; otherwise it is the number of a
    // track with an offset of its own.
    Check(into == -1 || (into != track && image.GetTrackOffset(into) != 0),
          "a walk runs into another named track");
    Check(found == 0 || image.GetTrackOffset(track) != 0, "only named tracks are listed");
    // As large as the largest dataSize, 65535, so the buffer never shortens the read that readSize
    // is compared with.
    static unsigned char data[65535];
    for (int i = 0; i < found; ++i) {
        const SectorInfo& sector = listed[i];
        const SectorId& id = sector.id;
        // The read goes by ID, so entries of one track that share an ID must also share a
        // readSize.
        Check(sector.readSize == image.ReadSector(track, id.c, id.h, id.r, id.n, data, sizeof data),
              "ReadTrackSectors agrees with ReadSector");
        Check(sector.dataSize >= 0 && sector.dataSize <= 0xFFFF && sector.sectorCount >= 0 &&
                  sector.sectorCount <= 0xFFFF && sector.status >= 0 && sector.status <= 255 &&
                  sector.density >= 0 && sector.density <= 255 && sector.deletedMark >= 0 &&
                  sector.deletedMark <= 255,
              "header fields in range");
        // Only a later entry counts as the repeat: IDs A, B, A must be flagged false, false, true.
        bool earlier = false;
        for (int j = 0; j < i && !earlier; ++j) {
            const SectorId& other = listed[j].id;
            earlier = other.c == id.c && other.h == id.h && other.r == id.r && other.n == id.n;
        }
        Check(sector.repeated == earlier, "repeat flag");
    }
}

// The value -1 is accepted for write protect only while no image is selected.
void CheckImageFacts(D88Image& image, bool selected) {
    Check(image.GetWriteProtect() >= (selected ? 0 : -1) && image.GetWriteProtect() <= 255,
          "write protect");
    Check(image.GetTableEntries() >= 0 && image.GetTableEntries() <= kMaxTracks, "table entries");
    Check(!selected || image.GetTableEntries() > 0, "a selected image has a table");
    // Starts one before the first track and ends one past the last, where the offset has to be 0.
    for (int t = -1; t <= kMaxTracks; ++t) {
        const std::int64_t offset = image.GetTrackOffset(t);
        Check(offset == 0 || (t >= 0 && t < image.GetTableEntries() && offset >= kMinTrackOffset &&
                              offset <= image.GetDiskSize()),
              "track offsets name tracks");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_path = ScratchPath("reader") + ".d88";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One reader for all inputs, so that reopening is exercised too.
    static D88Image image;
    // The file must be complete before Open below. The provider draws its integers from the end of
    // the same bytes, so the file's tail doubles as the choice of operations.
    WriteInput(g_path, data, size);
    FuzzedDataProvider input(data, size);

    Check(image.Open(g_path.c_str()), "Open of a regular file");
    const int count = image.GetImageCount();
    Check(count >= 0 && count <= kMaxImages, "image count");
    Check(image.GetFileLength() == static_cast<std::int64_t>(size), "file length");
    for (int i = 0; i < count; ++i)
        Check(image.GetImageOffset(i) >= 0 &&
                  image.GetImageOffset(i) + kImageHeaderSize <= static_cast<std::int64_t>(size),
              "image offsets lie in the file");
    // Bytes are tested for only between rounds. If they run out within one, each further draw
    // gives the low end of its range, such as -2 for a track.
    for (int round = 0; round < 4 && input.remaining_bytes() > 0; ++round) {
        int index = input.ConsumeIntegralInRange(-1, kMaxImages + 1);
        bool selected = image.SelectImage(index);
        // Holds one way only: an index below count may still be refused.
        Check(!selected || (index >= 0 && index < count), "SelectImage's range");
        // A refused selection must drop the image of the round before, and the calls below then
        // run with none selected.
        Check(image.GetCurrentImage() == (selected ? index : -1), "current image");
        Check(std::strlen(image.GetDiskName()) <= 16, "name length");
        Check(image.GetMediaType() >= (selected ? 0 : -1) && image.GetMediaType() <= 255,
              "media type");
        CheckImageFacts(image, selected);
        // The two bounds are drawn independently, so the first may exceed the second.
        image.SetSectorRange(input.ConsumeIntegralInRange(-1, 256),
                             input.ConsumeIntegralInRange(-1, 256));
        for (int i = 0; i < 3; ++i)
            ReadSomeSectors(image, input);
        ListTrack(image, input);
    }
    // With no bytes left ConsumeBool gives false, so this is reached only by inputs that outlast
    // the four rounds. Otherwise the next input's Open meets a reader still holding this file.
    if (input.ConsumeBool()) image.Open(nullptr);
    return 0;
}
