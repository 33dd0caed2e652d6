// D88Image: a reader of D88 floppy-disk image files.
//
// Open indexes the disk images that a file holds, SelectImage loads one
// image's header, and the sector reads find sectors of the selected image by
// their ID. Failures are results (false, or a byte count of 0); the reader
// never prints and never allocates.
#ifndef D88_DISK_D88_IMAGE_H
#define D88_DISK_D88_IMAGE_H

#include <cstdint>
#include <cstdio>

#include "disk/d88_layout.h"
#include "disk/little_endian.h"
#include "disk/sector_address.h"
#include "disk/sector_id.h"
#include "disk/sector_info.h"
#include "disk/sector_run.h"

// The reader's own limit; the format sets none.
constexpr int kMaxImages = 64;

// The reader's view of the file, through which every read goes. A run of
// sectors reads its tracks from one fill; a listing of every track reads on
// through the file, each byte once, without a seek.
constexpr int kWindowSize = 0x10000;
// After a seek only this much is read: enough for the tracks of a run.
constexpr int kSeekFillSize = 0x2000;
// The most that one look at the window asks for: an image header, or a piece
// of a sector's data.
constexpr int kMaxFill = kSeekFillSize;

// Sees each piece of the file as the reader reads it, with where it lies: a
// caller that copies the file copies it from what its walks read.
struct ReadTap {
    void (*read)(void* context, std::int64_t position, const unsigned char* bytes, int size);
    void* context;
};

// How Open indexes the images of a file: all at once, following the chain
// of disk_size fields from header to header; or each as it is reached
// (HasImage, SelectImage), so that a walk of every image in turn reads a
// cold file front to back, once. Until the chain's end is reached,
// GetImageCount and GetFillLength tell only of the images reached.
enum class ImageIndexing { kWhole, kAsReached };

class D88Image {
  public:
    // cppcheck-suppress uninitMemberVar
    D88Image() = default;
    ~D88Image();
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // With a path: opens that file for binary reading and indexes its images;
    // false only when the file cannot be opened (or is a directory or pipe).
    // With a null path: closes the file. Either way a file held before is
    // closed and the selection is that of a new reader; the sector range
    // stays.
    bool Open(const char* path, ImageIndexing indexing = ImageIndexing::kWhole);

    // Whether the file holds image index (from 0), following the chain to it.
    bool HasImage(int index);

    // The sector numbers that begin and end every track, for ReadSectors.
    void SetSectorRange(int first, int last);

    // Makes image index (from 0) the selected one. On failure, with a file
    // open, nothing is selected and every sector read yields 0.
    bool SelectImage(int index);

    // Copies the data of the first sector in track whose ID is c, h, r, n into
    // buf. Returns the bytes copied: the sector's data_size lowered to max,
    // fewer when the file ends inside the data, 0 when not found.
    int ReadSector(int track, int c, int h, int r, int n, void* buf, int max);

    // Reads total bytes from consecutive sectors of 128 << n bytes, stepping
    // from the last sector of the range to the first sector of the other side,
    // and from side 1 to the next track. Returns the bytes of the chunks read
    // in full; n must be 0 to 23, otherwise the result is 0. With a record,
    // also tells what each sector gave, the short one where the run broke
    // off included.
    int ReadSectors(int track, int c, int h, int r, int n, void* buf, int total,
                    SectorRun* record = nullptr);

    // The address after at in a run of ReadSectors: the next sector number,
    // or after the range's last sector the first one of the other side, and
    // after side 1 the next track.
    void StepAddress(SectorAddress* at) const;

    // Queries; they only read fields and may be called in any state.
    int GetImageCount() const { return m_count; }
    int GetCurrentImage() const { return m_current; }            // -1: none selected
    const char* GetDiskName() const { return m_name; }           // empty when none selected
    int GetMediaType() const { return m_mediaType; }             // 0 to 255; -1: none selected
    std::int64_t GetDiskSize() const { return m_diskSize; }      // unsigned; 0: none selected
    int GetWriteProtect() const { return m_writeProtect; }       // 0 to 255; -1: none selected
    std::int64_t GetFileLength() const { return m_fileLength; }  // -1: no file, or untold

    // The bytes after the last image when they are all 0x1A, the end-of-file
    // fill that some tools add: no image, and not indexed. 0 when none.
    std::int64_t GetFillLength() const { return m_fillLength; }

    // The errno of the first read of the file that failed, or 0. What such a
    // read did not give looks to the walks like the end of the file, so a
    // caller asks here before it calls anything missing or short.
    int GetReadError() const { return m_readError; }

    // The file offset of image index, or -1 outside the index.
    std::int64_t GetImageOffset(int index) const;

    // The number of track table entries that can name a track: 164, or fewer
    // when the first track starts inside the table (older writers keep 160
    // entries); 0 when none selected.
    int GetTableEntries() const { return m_tableEntries; }

    // The offset of track from the start of the image when its table entry
    // names a track that the sector reads look at, otherwise 0.
    std::int64_t GetTrackOffset(int track) const;

    // Writes the IDs of track's sectors, in track order, into out, a buffer of
    // len bytes. Returns the bytes written, a multiple of 4. A track whose
    // sector_count is 0 is listed until the buffer is full.
    int ReadTrackIds(int track, SectorId* out, int len);

    // Lists up to count sectors of track with every field of their headers,
    // as ReadSector walks the track: from its start, to the header whose
    // sector_count says it is the last, or one with a sector_count of 0, or
    // one cut short by the end of the file. It ends early at a header where
    // another track of the image begins, whose number goes to walksInto
    // (-1 otherwise): a read walks on through that track. Returns the
    // sectors listed.
    int ReadTrackSectors(int track, SectorInfo* out, int count, int* walksInto = nullptr);

    // Copies the data of a sector that ReadTrackSectors listed, whichever
    // copy of its ID it is: up to max of its data_size bytes, fewer when the
    // file ends first. Returns the bytes copied.
    int ReadSectorData(const SectorInfo& sector, void* buf, int max);

    // Every read of the file from now on is shown to tap; one of nulls for
    // none.
    void SetReadTap(ReadTap tap) { m_tap = tap; }

    // Copies up to size bytes of the file from position into buf, whatever
    // they are: a caller tells other formats by them. Returns the bytes
    // copied, fewer at the file's end.
    int ReadFileBytes(std::int64_t position, void* buf, int size);

  private:
    // A walk of a track's headers: the one way every operation goes through
    // a track.
    struct Walk {
        std::int64_t next;  // file position of the next header
        int index;          // headers met so far
        bool ended;
    };

    void Close();
    bool BuildIndex(ImageIndexing indexing);
    bool IndexNextImage();
    bool IsFillFrom(std::int64_t position);
    void IndexTracks();
    // Whether a track table entry points at a place in the selected image
    // where a track can start: a positive offset below 0x2A0 points inside
    // the smallest header that any writer uses, which is damage.
    bool InImage(std::int64_t offset) const {
        return offset >= kMinTrackOffset && offset <= m_diskSize;
    }
    bool BeginWalk(int track, Walk* walk) const;
    bool NextHeader(Walk* walk, SectorInfo* sector);
    bool FindSector(const SectorAddress& at, SectorInfo* found, int* copies);
    int NextTrackStart(std::int64_t position) const;
    std::int64_t MeasureFile();
    // Whether the window holds the size bytes at position: the one test that
    // nearly every look at the file ends with.
    bool InWindow(std::int64_t position, int size) const {
        return position >= m_windowStart && position + size <= m_windowStart + m_windowLength;
    }
    int Held(std::int64_t position, int size) {
        return size > 0 && InWindow(position, size) ? size : HeldPastWindow(position, size);
    }
    int HeldPastWindow(std::int64_t position, int size);
    int Fill(std::int64_t position, int size, const unsigned char** bytes);
    bool Refill(std::int64_t position);
    int ReadFully(unsigned char* out, int wanted);
    const unsigned char* BytesAt(std::int64_t position, int size) {
        return InWindow(position, size) ? m_window + (position - m_windowStart)
                                        : BytesPastWindow(position, size);
    }
    const unsigned char* BytesPastWindow(std::int64_t position, int size);
    int CopyAt(std::int64_t position, unsigned char* out, int size);

    std::FILE* m_fp = nullptr;
    std::int32_t m_current = -1;
    std::int32_t m_count = 0;
    // Where the next header of the chain lies, while the chain is followed.
    std::int64_t m_nextImage = 0;
    bool m_chainEnded = true;
    std::int32_t m_firstSector = 1;
    std::int32_t m_lastSector = 16;
    std::int64_t m_imageOffset[kMaxImages] = {};
    std::int64_t m_diskSize = 0;
    std::int64_t m_base = 0;
    std::int64_t m_trackOffset[kMaxTracks] = {};
    std::int32_t m_mediaType = -1;
    char m_name[kDiskNameFieldSize] = {};
    std::int32_t m_writeProtect = -1;
    std::int32_t m_tableEntries = 0;
    std::int64_t m_fileLength = -1;
    std::int64_t m_fillLength = 0;
    int m_readError = 0;
    // The starts of the tracks that GetTrackOffset names and that lie inside
    // the image, ascending, each with its track; of equal starts the lowest
    // track comes first. A listing finds where its track ends, and what it
    // walks into, without reading the whole table.
    std::int64_t m_trackStarts[kMaxTracks] = {};
    int m_trackStartTrack[kMaxTracks] = {};
    int m_trackStartCount = 0;
    // The window: bytes m_windowStart onward. The stream stands at
    // m_streamAt, or -1 when that is not known and the next read must seek.
    std::int64_t m_windowStart = 0;
    int m_windowLength = 0;
    std::int64_t m_streamAt = -1;
    // The start of the track a listing or a read last walked: reading on
    // keeps its bytes in the window, up to half of it, so that the data of
    // the sectors listed, or the next read's walk of the track, needs no
    // seek back. A listing by a caller that read no data of the track before
    // keeps it no more: a listing's walks move on freely.
    std::int64_t m_keepFrom = -1;
    bool m_dataReadSinceWalk = true;
    ReadTap m_tap = {nullptr, nullptr};
    // Only the m_windowLength bytes a fill put there are ever read: left
    // uncleared, a reader costs nothing to make.
    unsigned char m_window[kWindowSize];
};

#endif
