// A strict check that text is one JSON value (RFC 8259) followed by a line
// end, for the listing fuzz target: no parser of the program's own is
// trusted to judge the program's output.
#ifndef D88_FUZZ_JSON_CHECK_H
#define D88_FUZZ_JSON_CHECK_H

#include <cstddef>
#include <string>

// Walks the text once by recursive descent with a single cursor, m_at. Each grammar method starts
// at the cursor and moves it past what it accepts; after a false the cursor stays where the
// mismatch was found, so a failed check cannot be resumed. No white space is skipped between
// tokens.
class JsonCheck {
  public:
    explicit JsonCheck(const std::string& text) : m_text(text) {}

    // Good for one call per object, since the cursor is not set back. The line end has to be the
    // last byte: "{}\n" passes, while "{}" and "{}\n\n" fail.
    bool IsOneLine() {
        if (!Value(0)) return false;
        return m_at + 1 == m_text.size() && m_text[m_at] == '\n';
    }

  private:
    // Past the end this gives '\0', which no grammar rule accepts, so callers need no bounds check
    // of their own.
    char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    bool Eat(char c) {
        if (Peek() != c) return false;
        ++m_at;
        return true;
    }
    bool Literal(const char* word) {
        for (const char* p = word; *p != '\0'; ++p) {
            if (!Eat(*p)) return false;
        }
        return true;
    }
    bool Value(int depth) {
        // Bounds the recursion: the outermost value has depth 0, so 17 brackets may nest and an
        // 18th fails.
        if (depth > 16) return false;
        char c = Peek();
        if (c == '{') return Object(depth);
        if (c == '[') return Array(depth);
        if (c == '"') return String();
        if (c == 't') return Literal("true");
        if (c == 'f') return Literal("false");
        if (c == 'n') return Literal("null");
        return Number();
    }
    bool Object(int depth) {
        Eat('{');
        if (Eat('}')) return true;
        do {
            // A comma leads back here, where a quote is required, so {"a":1,} fails.
            if (!String() || !Eat(':') || !Value(depth + 1)) return false;
        } while (Eat(','));
        return Eat('}');
    }
    bool Array(int depth) {
        Eat('[');
        if (Eat(']')) return true;
        do {
            if (!Value(depth + 1)) return false;
        } while (Eat(','));
        return Eat(']');
    }
    bool Digits() {
        std::size_t start = m_at;
        while (Peek() >= '0' && Peek() <= '9')
            ++m_at;
        return m_at > start;
    }
    bool Number() {
        Eat('-');
        // A leading zero ends the number: in 01 the 1 is left over and the caller fails on it.
        // Likewise 1.5 stops at the point, as integers are what is taken here.
        if (Eat('0')) return true;
        return Digits();
    }
    bool String() {
        if (!Eat('"')) return false;
        while (m_at < m_text.size()) {
            auto c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"') return true;
            // A raw line end inside a string fails here, which keeps the value on one line.
            if (c < 0x20) return false;
            if (c == '\\') {
                char e = Peek();
                // May step one past the end after a final backslash; e is then '\0' and the string
                // is refused below.
                ++m_at;
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i) {
                        char h = Peek();
                        ++m_at;
                        bool hex = (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') ||
                                   (h >= 'A' && h <= 'F');
                        if (!hex) return false;
                    }
                } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos || e == '\0') {
                    return false;
                }
            } else if (c >= 0x80 && !Utf8(c)) {
                return false;
            }
        }
        return false;
    }
    // The continuation bytes of a sequence whose lead byte has been taken.
    bool Utf8(unsigned char lead) {
        // Lead 0xE3 asks for two more bytes, for instance. 0x80 to 0xC1 cannot begin a sequence
        // (0xC0 and 0xC1 would only spell ASCII the long way), and above 0xF4 lies beyond Unicode.
        int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
        if (more < 0 || lead > 0xF4) return false;
        for (int i = 0; i < more; ++i) {
            if (m_at >= m_text.size() || (static_cast<unsigned char>(m_text[m_at]) & 0xC0) != 0x80)
                return false;
            ++m_at;
        }
        return true;
    }

    // A reference, so the text must outlive the checker.
    const std::string& m_text;
    std::size_t m_at = 0;
};

#endif
