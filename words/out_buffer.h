// Text for standard output, gathered in a fixed buffer and written in large
// blocks: a listing prints millions of small fields, and printf's parsing of
// a format for each one costs more than everything else d88ls does.
#ifndef D88_TOOL_OUT_BUFFER_H
#define D88_TOOL_OUT_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Each number below 1000 in decimal, one to three digits, with the count of
// digits in the last of its four bytes: a number is stored four bytes at
// once, and what follows its digits is written over by what comes next.
struct Decimals {
    char entries[1000][4];
};
extern const Decimals kDecimals;
constexpr int kDecimalLength = 3;

// Writes value, 0 to 999, at p, with room for four bytes there; returns the
// end of its digits.
inline char* PutBelowThousand(char* p, int value) {
    const char* entry = kDecimals.entries[value];
    std::memcpy(p, entry, 4);
    return p + entry[kDecimalLength];
}

// Writes value, 0 to 65535, at p, with room for five bytes there; returns
// the end. The numbers of a listing are small, so the short ones go first.
inline char* PutSmallNumber(char* p, int value) {
    if (value < 1000) return PutBelowThousand(p, value);
    // The leading digits are 100 or more, three digits whole.
    if (value < 10000) {
        p = PutBelowThousand(p, value / 10);
        *p = static_cast<char>('0' + value % 10);
        return p + 1;
    }
    p = PutBelowThousand(p, value / 100);
    p[0] = static_cast<char>('0' + value / 10 % 10);
    p[1] = static_cast<char>('0' + value % 10);
    return p + 2;
}

class OutBuffer {
  public:
    explicit OutBuffer(std::FILE* stream) noexcept : m_stream(stream) {}
    ~OutBuffer() { Flush(); }
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;

    void Char(char c) {
        if (m_used == sizeof m_text) Flush();
        m_text[m_used++] = c;
    }
    void Text(const char* text);
    // A string literal, whose length is known where it is written.
    template <std::size_t N>
    void Literal(const char (&text)[N]) {
        std::memcpy(Room(N - 1), text, N - 1);
        m_used += N - 1;
    }
    // A listing is made of small numbers: those to 65535 take a short path.
    void Int(std::int64_t value) {
        if (value < 0 || value > 0xFFFF) {
            AnyInt(value);
            return;
        }
        Commit(PutSmallNumber(Room(5), static_cast<int>(value)));
    }
    void Hex2(int byte);  // two upper-case hex digits

    // A place for up to size bytes, written straight in, then handed back
    // with Commit at the end of what was written there.
    char* Room(std::size_t size) {
        if (m_used + size > sizeof m_text) Flush();
        return m_text + m_used;
    }
    void Commit(const char* end) { m_used = static_cast<std::size_t>(end - m_text); }

    // Writes what is gathered; false once any write to the stream has failed
    // since the buffer was made or last reset.
    bool Flush();

    // Starts afresh on stream: nothing gathered, no failure.
    void Reset(std::FILE* stream) {
        m_stream = stream;
        m_used = 0;
        m_failed = false;
    }

  private:
    void AnyInt(std::int64_t value);
    std::FILE* m_stream;
    std::size_t m_used = 0;
    bool m_failed = false;
    char m_text[0x10000] = {};
};

#endif
