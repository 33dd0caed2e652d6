/*
 * Fills the digit table at compile time and holds the buffer's longer paths. Text, wide integers
 * and hex go through Char, which flushes a full buffer before adding more; Flush remembers a
 * failure in m_failed until Reset.
 */
#include "words/out_buffer.h"

namespace {

constexpr Decimals MakeDecimals() {
    Decimals table{};
    for (int value = 0; value < 1000; ++value) {
        char* entry = table.entries[value];
        int length = 0;
        if (value >= 100) entry[length++] = static_cast<char>('0' + value / 100);
        if (value >= 10) entry[length++] = static_cast<char>('0' + value / 10 % 10);
        entry[length++] = static_cast<char>('0' + value % 10);
        // Stored as a number, not a digit character: 50 becomes '5', '0', a zero byte, 2.
        entry[kDecimalLength] = static_cast<char>(length);
    }
    return table;
}

}  // namespace

// Constexpr alone would give internal linkage; the header's extern declaration keeps it visible to
// other files.
constexpr Decimals kDecimals = MakeDecimals();

void OutBuffer::Text(const char* text) {
    for (const char* p = text; *p != '\0'; ++p)
        Char(*p);
}

void OutBuffer::AnyInt(std::int64_t value) {
    // The largest magnitude, 2 to the 63rd, has 19 digits.
    char digits[20];
    int count = 0;
    // Built on the magnitude as unsigned, so that the most negative value
    // needs no special case.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) Char('-');
    while (count > 0)
        Char(digits[--count]);
}

void OutBuffer::Hex2(int byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    Char(kDigits[(byte >> 4) & 0xF]);
    Char(kDigits[byte & 0xF]);
}

bool OutBuffer::Flush() {
    if (m_stream == nullptr) return !m_failed;
    if (m_used > 0 && std::fwrite(m_text, 1, m_used, m_stream) != m_used) m_failed = true;
    // Emptied even after a failed write, so that Char has room again; that text is dropped.
    m_used = 0;
    if (std::fflush(m_stream) != 0) m_failed = true;
    return !m_failed;
}
