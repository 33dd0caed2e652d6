/*
 * Gathers output in memory and passes it to the stream in blocks. Text, AnyInt and Hex2 put out
 * each character through Char, which calls Flush when the buffer is full. A failed write sets
 * m_failed, which later Flush calls keep reporting until Reset.
 */
#include "words/out_buffer.h"

const char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void OutBuffer::Text(const char* text) {
    for (const char* p = text; *p != '\0'; ++p)
        Char(*p);
}

void OutBuffer::AnyInt(std::int64_t value) {
    char digits[20];
    int count = 0;
    // Built on the magnitude as unsigned, so that the most negative value
    // needs no special case.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Digits come out lowest first, so -70000 stores 0,0,0,0,7 and is written backwards after its
    // sign; do-while makes 0 give one digit.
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
    m_used = 0;
    if (std::fflush(m_stream) != 0) m_failed = true;
    return !m_failed;
}
