// Text for standard output, gathered in a fixed buffer and written in large
// blocks: a listing prints millions of small fields, and printf's parsing of
// a format for each one costs more than everything else d88ls does.
#ifndef D88_TOOL_OUT_BUFFER_H
#define D88_TOOL_OUT_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

class OutBuffer {
  public:
    explicit OutBuffer(std::FILE* stream) : m_stream(stream) {}
    ~OutBuffer() { Flush(); }
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;

    void Char(char c) {
        if (m_used == sizeof m_text) Flush();
        m_text[m_used++] = c;
    }
    void Text(const char* text);
    // A listing is made of small numbers: those below 1000 take a short path.
    void Int(std::int64_t value) {
        if (value < 0 || value >= 1000 || m_used + 3 > sizeof m_text) {
            AnyInt(value);
            return;
        }
        auto small = static_cast<int>(value);
        if (small >= 100) m_text[m_used++] = static_cast<char>('0' + small / 100);
        if (small >= 10) m_text[m_used++] = static_cast<char>('0' + small / 10 % 10);
        m_text[m_used++] = static_cast<char>('0' + small % 10);
    }
    void Hex2(int byte);  // two upper-case hex digits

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
