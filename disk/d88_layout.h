// Where the D88 format keeps its fields. A D88 file is one or more disk images
// back to back; each starts with an image header, and each track is a run of
// sector headers, each followed at once by its data. Multi-byte fields are
// little-endian.
//
// Image header, 688 bytes:
//   0x000 disk_name (17: up to 16 bytes of text, NUL)   0x011..0x019 reserved
//   0x01A write_protect   0x01B media_type   0x01C disk_size (32)
//   0x020 track_table: 164 entries of 32 bits, each a track's offset from the
//         start of the image, 0 for an absent track
//
// Sector header, 16 bytes:
//   0x00 c      0x01 h      0x02 r      0x03 n (size code)
//   0x04 sector_count (16)  0x06 density  0x07 deleted_mark  0x08 fdc_status
//   0x09..0x0D reserved     0x0E data_size (16)
#ifndef D88_DISK_D88_LAYOUT_H
#define D88_DISK_D88_LAYOUT_H

// Image header.
constexpr int kImageHeaderSize = 0x2B0;
constexpr int kDiskNameOffset = 0x00;
constexpr int kDiskNameFieldSize = 17;
constexpr int kDiskNameLength = 16;  // the 17th byte of the field is ignored
constexpr int kWriteProtectOffset = 0x1A;
constexpr int kMediaTypeOffset = 0x1B;
constexpr int kDiskSizeOffset = 0x1C;
constexpr int kTrackTableOffset = 0x20;
constexpr int kMaxTracks = 164;
constexpr int kTrackEntrySize = 4;

// Older writers keep a table of 160 entries, so that the first track may
// start at 0x2A0; no track of any writer starts lower.
constexpr int kShortTableTracks = 160;
constexpr int kMinTrackOffset = kTrackTableOffset + kShortTableTracks * kTrackEntrySize;

// Sector header.
constexpr int kSectorHeaderSize = 16;
constexpr int kSectorCylinderOffset = 0x00;
constexpr int kSectorHeadOffset = 0x01;
constexpr int kSectorRecordOffset = 0x02;
constexpr int kSectorSizeCodeOffset = 0x03;
constexpr int kSectorCountOffset = 0x04;
constexpr int kSectorDensityOffset = 0x06;
constexpr int kSectorDeletedOffset = 0x07;
constexpr int kSectorStatusOffset = 0x08;
constexpr int kSectorReservedOffset = 0x09;
constexpr int kSectorReservedSize = 5;
constexpr int kSectorDataSizeOffset = 0x0E;

// The density byte: double density (MFM), high density, single density (FM).
constexpr int kDensityDouble = 0x00;
constexpr int kDensityHigh = 0x01;
constexpr int kDensitySingle = 0x40;

// The largest value a 16-bit sector_count can hold.
constexpr int kMaxSectorCount = 0xFFFF;

// A sector's size code n stands for 128 << n bytes.
constexpr int kSizeCodeUnit = 128;

#endif
