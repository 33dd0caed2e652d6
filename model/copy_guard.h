// What a write of a D88 file may change, and the one check of it that d88put
// and d88merge share: the data and status bytes of the sectors it plans to
// write, and nothing that any track's walk reads.
#ifndef D88_MODEL_COPY_GUARD_H
#define D88_MODEL_COPY_GUARD_H

#include <cstdint>
#include <vector>

#include "disk/d88_image.h"
#include "files/patched_copy.h"

// A sector a write changes: where its data lies, how many bytes of it, and
// whether its status byte too.
struct PlannedSector {
    std::int64_t dataOffset;
    int size;
    bool clearsStatus = false;
};

// A walk that a write would change: image and track (-1: the image's own
// header), and the planned sector whose new data lies over one of the
// walk's headers.
struct WalkChange {
    int image;
    int track;
    std::int64_t dataOffset;
};

// The headers that the walks of a disk read: where each lies, with its image
// and track, in image and track order, and its bytes.
struct WalkHeader {
    int image;
    int track;
    std::int64_t offset;
    unsigned char bytes[kSectorHeaderSize];
};
using WalkHeaders = std::vector<WalkHeader>;

// The bytes of an image's header that its walks read: to the end of its
// track table.
struct WalkedImageHeader {
    int image;
    std::int64_t offset;
    std::vector<unsigned char> bytes;
};

// Every walk of a disk, as a write plans against it and checks its copy by.
struct DiskWalks {
    std::int64_t fileLength = 0;
    std::vector<WalkedImageHeader> images;
    WalkHeaders headers;
};

// Walks every listed track of every image of disk, in image and track order,
// each image's header as the walk reaches it.
void WalkDisk(D88Image& disk, DiskWalks* walks);

// Adds the header of disk's selected image, image, before its tracks' walks.
void AddWalkedImage(D88Image& disk, int image, DiskWalks* walks);

// Adds the headers of a track's walk, as a listing gave its sectors.
void AddWalkHeaders(int image, int track, const SectorInfo* sectors, int count,
                    WalkHeaders* headers);

// Whether the data of a planned sector, or the status byte it clears, lies
// over bytes that a walk read: a sector header other than the sector's own
// (a table entry that points into a sector's data), the data of a walked
// sector that begins elsewhere (such an entry holds one there), or an
// image's header to the end of its track table (a disk_size that puts the
// next image there). The first such walk, in image and track order, an
// image's header (track -1) before its tracks, goes to change. What the copy
// is checked by is this list too.
bool FindWalkChange(const DiskWalks& walks, const std::vector<PlannedSector>& planned,
                    WalkChange* change);

// Whether the blocks a copy writes keep every walk of the original, as the
// plan walked it: the file's length, each image's header and each header a
// walk reads, byte for byte, but for the status of a planned sector. (That
// the copy holds what was written, its read-back tells.) Fed each block in
// file order as it is written; neither file is read again.
class WalkKeeper {
  public:
    WalkKeeper(const DiskWalks& walks, const std::vector<PlannedSector>& planned);
    bool Keeps(std::int64_t position, const unsigned char* block, int size);
    // Whether the blocks so far were the whole file.
    bool KeptAll() const { return m_written == m_fileLength; }

  private:
    struct Expected {
        std::int64_t offset;
        int size;
        const unsigned char* bytes;
    };
    void AddImage(const WalkedImageHeader& image);
    std::vector<Expected> m_expected;  // by offset
    std::size_t m_first = 0;           // the first that ends past the blocks so far
    std::int64_t m_written = 0;
    std::int64_t m_fileLength;
};

// Finishes a writer's copy with the checks every writer makes: each block
// read back keeps the walks the plan made (WalkKeeper), the blocks are the
// whole file, and then the writer's own check of the copy, check, given
// context, says yes.
CopyResult FinishKeepingWalks(StreamedCopy* copy, const DiskWalks& walks,
                              const std::vector<PlannedSector>& planned, CopyCheck check,
                              void* context);

// Hands what a reader reads to a streamed copy: a walk of the input is
// its copy.
inline ReadTap CopyTap(StreamedCopy* copy) {
    return ReadTap{[](void* context, std::int64_t position, const unsigned char* bytes, int size) {
                       static_cast<StreamedCopy*>(context)->Take(position, bytes, size);
                   },
                   copy};
}

#endif
