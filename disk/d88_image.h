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
#include "disk/sector_id.h"

// The reader's own limit; the format sets none.
constexpr int kMaxImages = 64;

class D88Image {
  public:
    D88Image() = default;
    ~D88Image();
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // With a path: opens that file for binary reading and indexes its images;
    // false only when the file cannot be opened (or is a directory or pipe).
    // With a null path: closes the file. Either way a file held before is
    // closed and the selection is that of a new reader; the sector range
    // stays.
    bool Open(const char* path);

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
    // in full; n must be 0 to 23, otherwise the result is 0.
    int ReadSectors(int track, int c, int h, int r, int n, void* buf, int total);

    // Queries; they only read fields and may be called in any state.
    int GetImageCount() const { return m_count; }
    int GetCurrentImage() const { return m_current; }   // -1: none selected
    const char* GetDiskName() const { return m_name; }  // empty when none selected
    int GetMediaType() const { return m_mediaType; }    // 0 to 255; -1: none selected
    int GetDiskSize() const { return m_diskSize; }      // 0 when none selected

    // Writes the IDs of track's sectors, in track order, into out, a buffer of
    // len bytes. Returns the bytes written, a multiple of 4. A track whose
    // sector_count is 0 is listed until the buffer is full.
    int ReadTrackIds(int track, SectorId* out, int len);

    // Like ReadTrackIds, for up to count sectors, and also writes in sizes[i]
    // what ReadSector would return for ids[i] with a buffer of 65535 bytes,
    // at the cost of one walk of the track. Returns the sectors listed.
    int ReadTrackSectors(int track, SectorId* ids, int* sizes, int count);

  private:
    void Close();
    bool BuildIndex();
    bool SeekTrack(int track);
    int WalkTrack(int track, SectorId* ids, int* sizes, int capacity);
    std::int64_t FileLength();

    std::FILE* m_fp = nullptr;
    std::int32_t m_current = -1;
    std::int32_t m_count = 0;
    std::int32_t m_firstSector = 1;
    std::int32_t m_lastSector = 16;
    std::int32_t m_imageOffset[kMaxImages] = {};
    std::int32_t m_diskSize = 0;
    std::int32_t m_base = 0;
    std::int32_t m_trackOffset[kMaxTracks] = {};
    std::int32_t m_mediaType = -1;
    char m_name[kDiskNameFieldSize] = {};
};

#endif
