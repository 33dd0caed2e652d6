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
    void Int(std::int64_t value);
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
    std::FILE* m_stream;
    std::size_t m_used = 0;
    bool m_failed = false;
    char m_text[0x10000] = {};
};

#endif
