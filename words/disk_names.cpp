/*
 * Makes file names that the host can hold, as UTF-8, out of Shift_JIS or UTF-8 text. Both entry
 * points go through the bytes in order, keep or convert what they can and write the rest as a
 * percent sign and two hex digits. NoDots comes last, as it must judge the finished name.
 */
#include "words/disk_names.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

constexpr unsigned char kFirstKatakana = 0xA1;
constexpr unsigned char kLastKatakana = 0xDF;
// U+FF61, HALFWIDTH IDEOGRAPHIC FULL STOP, stands for 0xA1.
constexpr unsigned kKatakanaBase = 0xFF61;

void AppendEscape(unsigned char byte, std::string* out) {
    // Room for the percent sign, two digits and the terminator: 0x2F becomes "%2F".
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", byte);
    out->append(text);
}

// The gap between the two ranges holds the single-byte katakana. 0x80, 0xA0 and 0xFD to 0xFF
// belong to neither and end up escaped.
bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A name that is a folder's own or its parent's would name another file.
std::string NoDots(std::string name) {
    if (name.empty() || name == "." || name == "..") {
        std::string escaped;
        for (char c : name)
            AppendEscape(static_cast<unsigned char>(c), &escaped);
        // An empty name gives the loop nothing to escape, so it gets a fixed "%00"; ".." becomes
        // "%2E%2E".
        return escaped.empty() ? "%00" : escaped;
    }
    return name;
}

}  // namespace

std::string DecodeDiskName(const std::string& shiftJis) {
    std::string out;
    for (std::size_t i = 0; i < shiftJis.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shiftJis[i]);
        if (byte < 0x80) {
            if (byte >= 0x20 && byte != 0x7F && HostNameHolds(static_cast<char>(byte))) {
                out.push_back(static_cast<char>(byte));
            } else {
                AppendEscape(byte, &out);
            }
        } else if (byte >= kFirstKatakana && byte <= kLastKatakana) {
            // These code points, U+FF61 to U+FF9F, always take three UTF-8 bytes: 0xB1 gives
            // U+FF71, written EF BD B1.
            const unsigned code = kKatakanaBase + (byte - kFirstKatakana);
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (IsLeadByte(byte) && i + 1 < shiftJis.size() &&
                   DecodeShiftJisPair(byte, static_cast<unsigned char>(shiftJis[i + 1]), &out)) {
            // The second byte is used up only when the pair was decoded. Otherwise the lead byte
            // alone is escaped and the next one is looked at afresh.
            ++i;
        } else {
            AppendEscape(byte, &out);
        }
    }
    return NoDots(out);
}

std::string EscapeHostName(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchecked, which keeps multi-byte characters whole;
        // HostNameHolds is asked only about printable ASCII.
        if (byte >= 0x80 || (byte >= 0x20 && byte != 0x7F && HostNameHolds(c))) {
            out.push_back(c);
        } else {
            AppendEscape(byte, &out);
        }
    }
    return NoDots(out);
}
