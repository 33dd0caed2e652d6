// What a write of a D88 file may change, and the one check of it that d88put
// and d88merge share: the data and status bytes of the sectors it plans to
// write, and nothing that any track's walk reads.
#ifndef D88_MODEL_COPY_GUARD_H
#define D88_MODEL_COPY_GUARD_H

#include <cstddef>
#include <cstdint>
#include <utility>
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

// Every walk of a disk, as a write plans against it and checks its copy by,
// taken as the walk reads it, an image's header before its tracks: each
// header is judged against the planned sectors as it is taken, and digested
// by its place, so that no more than a track of them is held. A planned
// sector's data, or the status byte it clears, changes a walk when it lies
// over bytes that the walk read: a sector header other than the sector's own
// (a table entry that points into a sector's data), the data of a walked
// sector that begins elsewhere (such an entry holds one there), or an
// image's header to the end of its track table (a disk_size that puts the
// next image there), or the fill that ends the chain.
class DiskWalks {
  public:
    DiskWalks() = default;
    explicit DiskWalks(const std::vector<PlannedSector>& planned);
    // The bytes of image's header that its walks read, from offset.
    void TakeImage(int image, std::int64_t offset, const unsigned char* bytes, int size);
    // The fill from offset to the file's end that ends the chain where image
    // would begin: data planned there would make it that image's header.
    void TakeFill(int image, std::int64_t offset, std::int64_t size);
    // The headers of a track's walk, as a listing gave its sectors.
    void TakeTrack(int image, int track, const SectorInfo* sectors, int count);
    // The first walk that the plan changes, in the order taken; false when
    // none does.
    bool Changed(WalkChange* change) const;
    // Whether other walked the same bytes at the same places, but for the
    // status of a planned sector, in a file of the same length.
    bool SameWalks(const DiskWalks& other) const;
    const std::vector<PlannedSector>& Planned() const { return m_planned; }

    std::int64_t fileLength = 0;

  private:
    const PlannedSector* Changes(std::int64_t offset, std::int64_t size) const;
    const PlannedSector* DataChanges(const SectorInfo& sector) const;
    void Change(int image, int track, const PlannedSector& over);

    std::vector<PlannedSector> m_planned;  // by where the data begins
    // The offset of each cleared status byte, and its sector in m_planned.
    std::vector<std::pair<std::int64_t, std::size_t>> m_statuses;
    bool m_changed = false;
    WalkChange m_change{};
    CopyDigest m_digest;
};

// Walks every listed track of every image of disk, in image and track order,
// each image's header as the walk reaches it, and then the fill that ends
// the chain.
void WalkDisk(D88Image& disk, DiskWalks* walks);

// Takes the header of disk's selected image, image, before its tracks' walks.
void TakeWalkedImage(D88Image& disk, int image, DiskWalks* walks);

// Whether the file at path keeps every walk of the original, as the plan
// walked it: walked again, the same length and the same bytes where its
// walks read, but for the status of a planned sector. (That the copy holds
// what was written, its read-back tells.) A failed read of it goes to errors.
bool KeepsTheWalks(const DiskWalks& walks, const char* path, ReadErrors* errors);

// Finishes a writer's copy with the checks every writer makes: the copy
// read back keeps the walks the plan made (KeepsTheWalks; else it was made
// from an input that changed), and then the writer's own check of the copy,
// check, given context, says yes.
CopyResult FinishKeepingWalks(StreamedCopy* copy, const DiskWalks& walks, CopyCheck check,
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
