// SHA-256 of a block of bytes (FIPS 180-4), for naming sector contents in
// d88diff's JSON: two sides with the same digest hold the same bytes.
#ifndef D88_TOOL_SHA256_H
#define D88_TOOL_SHA256_H

#include <cstddef>

// The digest of size bytes at data, as 64 lower-case hex digits and a NUL.
void Sha256Hex(const unsigned char* data, std::size_t size, char hex[65]);

#endif
