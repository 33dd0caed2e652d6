// Text for standard output, gathered in a fixed buffer and written in large
// blocks: a listing prints millions of small fields, and printf's parsing of
// a format for each one costs more than everything else d88ls does.
#ifndef D88_TOOL_OUT_BUFFER_H
#define D88_TOOL_OUT_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The two digits of 0 to 99, for numbers written two digits at a time.
extern const char kDigitPairs[201];

inline char* PutPair(char* p, int pair) {
    const char* digits = kDigitPairs + 2 * static_cast<std::ptrdiff_t>(pair);
    p[0] = digits[0];
    p[1] = digits[1];
    return p + 2;
}

// Writes value, 0 to 65535, at p; returns the end. The numbers of a listing
// are small, so the short ones go first.
inline char* PutSmallNumber(char* p, int value) {
    if (value < 10) {
        *p = static_cast<char>('0' + value);
        return p + 1;
    }
    if (value < 100) return PutPair(p, value);
    if (value < 1000) {
        *p = static_cast<char>('0' + value / 100);
        return PutPair(p + 1, value % 100);
    }
    if (value >= 10000) {
        *p++ = static_cast<char>('0' + value / 10000);
        value %= 10000;
    }
    return PutPair(PutPair(p, value / 100), value % 100);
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
