#include "words/out_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The numbers are stored several bytes at once: every value, with the
// bytes that follow it, must read as printf writes it.
TEST(OutBufferTest, SmallNumbersAreWrittenAsPrintfWritesThem) {
    for (int value = 0; value <= 0xFFFF; ++value) {
        char text[16];
        std::memset(text, '#', sizeof text);
        char* end = PutSmallNumber(text, value);
        *end = '\0';
        char expected[16];
        std::snprintf(expected, sizeof expected, "%d", value);
        ASSERT_STREQ(text, expected) << value;
    }
}

TEST(OutBufferTest, LiteralsAndNumbersGoOutInOrder) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        OutBuffer out(stream);
        out.Literal("track ");
        out.Int(65536);
        out.Char(',');
        out.Int(-7);
        out.Char(',');
        out.Int(999);
        EXPECT_TRUE(out.Flush());
    }
    std::rewind(stream);
    char text[64] = {};
    std::size_t got = std::fread(text, 1, sizeof text - 1, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string(text, got), "track 65536,-7,999");
}

}  // namespace
