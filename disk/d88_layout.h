// Where the D88 format keeps the fields this reader decodes. A D88 file is one
// or more disk images back to back; each starts with an image header, and each
// track is a run of sector headers, each followed at once by its data.
#ifndef D88_DISK_D88_LAYOUT_H
#define D88_DISK_D88_LAYOUT_H

// Image header.
constexpr int kImageHeaderSize = 0x2B0;
constexpr int kDiskNameOffset = 0x00;
constexpr int kDiskNameFieldSize = 17;
constexpr int kDiskNameLength = 16;  // the 17th byte of the field is ignored
constexpr int kMediaTypeOffset = 0x1B;
constexpr int kDiskSizeOffset = 0x1C;
constexpr int kTrackTableOffset = 0x20;
constexpr int kMaxTracks = 164;
constexpr int kTrackEntrySize = 4;

// Sector header.
constexpr int kSectorHeaderSize = 16;
constexpr int kSectorCylinderOffset = 0x00;
constexpr int kSectorHeadOffset = 0x01;
constexpr int kSectorRecordOffset = 0x02;
constexpr int kSectorSizeCodeOffset = 0x03;
constexpr int kSectorCountOffset = 0x04;
constexpr int kSectorDataSizeOffset = 0x0E;

// The largest value a 16-bit sector_count can hold.
constexpr int kMaxSectorCount = 0xFFFF;

// A sector's size code n stands for 128 << n bytes.
constexpr int kSizeCodeUnit = 128;

#endif
