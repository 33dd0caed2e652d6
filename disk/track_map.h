// Which entry of a track table holds cylinder c, head h: on single-sided
// media (1D, 1DD) the table is indexed by cylinder, on every other by
// 2 × cylinder + head. The one rule that the reader and every format use.
#ifndef D88_DISK_TRACK_MAP_H
#define D88_DISK_TRACK_MAP_H

#include "disk/d88_layout.h"

// The media byte of a D88 header.
constexpr int kMedia2D = 0x00;
constexpr int kMedia2DD = 0x10;
constexpr int kMedia2HD = 0x20;
constexpr int kMedia1D = 0x30;
constexpr int kMedia1DD = 0x40;

inline bool IsSingleSided(int mediaType) {
    return mediaType == kMedia1D || mediaType == kMedia1DD;
}

inline int HeadsOf(int mediaType) {
    return IsSingleSided(mediaType) ? 1 : 2;
}

// The track of cylinder c, head h; -1 for a head the media does not have,
// or a track beyond the table.
inline int TrackOf(int mediaType, int c, int h) {
    if (c < 0 || h < 0 || h >= HeadsOf(mediaType)) return -1;
    const int track = c * HeadsOf(mediaType) + h;
    return track < kMaxTracks ? track : -1;
}

inline int CylinderOf(int mediaType, int track) {
    return track / HeadsOf(mediaType);
}

inline int HeadOf(int mediaType, int track) {
    return track % HeadsOf(mediaType);
}

#endif
