// Little-endian decoding of the D88 format's multi-byte fields.
#ifndef D88_DISK_LITTLE_ENDIAN_H
#define D88_DISK_LITTLE_ENDIAN_H

#include <cstdint>

// Assembled byte by byte, so the result is the same on any host byte order and
// at any alignment. A pattern of 2^31 or more comes back negative: the chain
// of images reads such a disk_size as a step back. Where a field is a size or
// an offset, its caller takes it as the unsigned number it is.
inline std::int32_t ReadLE32(const unsigned char* p) {
    std::uint32_t bits = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                         std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    if (bits <= 0x7FFFFFFFu) return static_cast<std::int32_t>(bits);
    return static_cast<std::int32_t>(bits - 0x80000000u) + INT32_MIN;
}

// Always 0 to 65535: a 16-bit field is never negative.
inline std::int32_t ReadLE16(const unsigned char* p) {
    return std::int32_t{p[0]} | std::int32_t{p[1]} << 8;
}

#endif
