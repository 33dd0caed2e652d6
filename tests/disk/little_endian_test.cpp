/*
 * Checks that ReadLE32 and ReadLE16 assemble their values from the lowest byte up, with the right
 * sign, at even and odd addresses alike.
 */
#include "disk/little_endian.h"

#include <cstdint>

#include <gtest/gtest.h>

TEST(LittleEndian, ReadLE32IsSignedAndByteByByte) {
    struct Case {
        unsigned char bytes[4];
        std::int32_t value;
    };
    // In the first row 0xB0 is 176 and 0x02 counts 256 each, so 176 + 512 = 688.
    const Case cases[] = {
        {{0xB0, 0x02, 0x00, 0x00}, 688},       {{0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {{0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX}, {{0x00, 0x00, 0x00, 0x80}, INT32_MIN},
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadLE32(c.bytes), c.value);
}

TEST(LittleEndian, ReadLE16IsNeverNegative) {
    const unsigned char size1024[] = {0x00, 0x04};
    // A signed 16-bit result would turn these two bytes into -1 instead of 65535.
    const unsigned char all_ones[] = {0xFF, 0xFF};
    EXPECT_EQ(ReadLE16(size1024), 1024);
    EXPECT_EQ(ReadLE16(all_ones), 0xFFFF);
}

TEST(LittleEndian, ReadsAtAnyAlignment) {
    const unsigned char bytes[] = {0xAA, 0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(ReadLE32(bytes + 1), 0x40302010);
    EXPECT_EQ(ReadLE16(bytes + 1), 0x2010);
}
