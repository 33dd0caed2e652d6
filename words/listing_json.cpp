// d88ls --json: one JSON object per file, on one line, with every field of
// every header that the text shows in part.
#include <cstring>

#include "words/listing_writers.h"
#include "words/messages.h"

namespace {

constexpr int kNoteTextSize = 512;

// The length of the UTF-8 sequence that starts at p, or 0 when it is not
// one: file names on Linux are bytes, and JSON text must be Unicode.
int Utf8Length(const unsigned char* p) {
    int length;
    unsigned lowest;
    if (p[0] < 0x80) return 1;
    // The bytes left out of these ranges cannot start a character: 0x80 to 0xBF only continue one,
    // 0xC0 and 0xC1 could only begin an overlong form, and 0xF5 and up would pass U+10FFFF.
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. E3 81 82 gives 3, then 0xC1, then 0x3042.
    unsigned code = p[0] & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) {
        // The zero that ends the string fails this test too, so a sequence cut short by the end is
        // refused before anything past it is read.
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (p[i] & 0x3Fu);
    }
    // Some sequences pass the byte tests and are still no characters: E0 80 80 is an overlong 0,
    // ED A0 80 is the surrogate 0xD800, and F4 90 80 80 is 0x110000.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

// Bytes that are no UTF-8 become U+FFFD.
void WriteJsonString(OutBuffer& out, const char* text) {
    static const char kDigits[] = "0123456789abcdef";
    out.Char('"');
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != '\0') {
        int length = Utf8Length(p);
        if (length == 0) {
            // Only one byte is skipped, so a good character right after a bad byte survives: FF 41
            // becomes U+FFFD and "A". A three-byte character that lost its last byte gives two
            // U+FFFD, one for each byte left.
            out.Text("\xEF\xBF\xBD");
            ++p;
        } else if (length > 1) {
            for (int i = 0; i < length; ++i)
                out.Char(static_cast<char>(*p++));
        } else if (*p == '"' || *p == '\\') {
            out.Char('\\');
            out.Char(static_cast<char>(*p++));
        } else if (*p < 0x20 || *p == 0x7F) {
            out.Text("\\u00");
            out.Char(kDigits[*p >> 4]);
            out.Char(kDigits[*p & 0xF]);
            ++p;
        } else {
            out.Char(static_cast<char>(*p++));
        }
    }
    out.Char('"');
}

void JsonListingWriter::String(const char* text) {
    WriteJsonString(m_out, text);
}

// Writes no comma before its key: Image and EndFile both put one out just before the call.
void JsonListingWriter::Notes(int count, const Note* notes) {
    m_out.Text("\"notes\":[");
    for (int i = 0; i < count; ++i) {
        char text[kNoteTextSize];
        FormatNote(notes[i], text, sizeof text);
        if (i > 0) m_out.Char(',');
        String(text);
    }
    m_out.Char(']');
}

// Leaves the file's object and its images array open. The images must follow, and EndFile closes
// both.
void JsonListingWriter::BeginFile(const FileListing& file) {
    m_out.Text("{\"path\":");
    String(file.path);
    m_out.Text(",\"size\":");
    // A negative length is written as null, so that it cannot pass for a size.
    if (file.length >= 0) {
        m_out.Int(file.length);
    } else {
        m_out.Text("null");
    }
    m_out.Text(",\"images\":[");
    m_firstImage = true;
}

// Leaves the image's object open for EndImage, and the tracks array too unless the image repeats
// another. The track flag is reset here, so that the first track of each image comes without a
// comma.
void JsonListingWriter::Image(const ImageListing& image) {
    if (!m_firstImage) m_out.Char(',');
    m_firstImage = false;
    m_firstTrack = true;
    m_out.Text("{\"index\":");
    m_out.Int(image.index);
    m_out.Text(",\"offset\":");
    m_out.Int(image.offset);
    // A repeated image gets no tracks array, so Track must not be called for it; EndImage makes
    // the same test to know that there is no bracket to close.
    if (image.sameAs >= 0) {
        m_out.Text(",\"same_as\":");
        m_out.Int(image.sameAs);
        return;
    }
    // For an image that cannot be read, these keys are left out rather than set to null;
    // plausible, notes and tracks are still written.
    if (image.readable) {
        char name[kPrintableNameSize];
        PrintableName(image.name, name);
        m_out.Text(",\"name\":");
        String(name);
        // The name's bytes up to the first zero, two hex digits each, so that a reader need not
        // undo what PrintableName did to them.
        m_out.Text(",\"name_hex\":\"");
        for (std::size_t i = 0; i < std::strlen(image.name); ++i)
            m_out.Hex2(static_cast<unsigned char>(image.name[i]));
        m_out.Text("\",\"media\":");
        m_out.Int(image.mediaType);
        m_out.Text(",\"media_label\":");
        if (image.mediaLabel != nullptr) {
            String(image.mediaLabel);
        } else {
            m_out.Text("null");
        }
        m_out.Text(",\"write_protect\":");
        m_out.Int(image.writeProtect);
        m_out.Text(",\"disk_size\":");
        m_out.Int(image.diskSize);
        m_out.Text(",\"table_entries\":");
        m_out.Int(image.tableEntries);
    }
    m_out.Text(LooksLikeDiskImage(image) ? ",\"plausible\":true," : ",\"plausible\":false,");
    Notes(image.noteCount, image.notes);
    m_out.Text(",\"tracks\":[");
}

void JsonListingWriter::Sector(const SectorInfo& sector) {
    const unsigned flags = sector.verdict.flags;
    m_out.Text("{\"c\":");
    m_out.Int(sector.id.c);
    m_out.Text(",\"h\":");
    m_out.Int(sector.id.h);
    m_out.Text(",\"r\":");
    m_out.Int(sector.id.r);
    m_out.Text(",\"n\":");
    m_out.Int(sector.id.n);
    m_out.Text(",\"sector_count\":");
    m_out.Int(sector.sectorCount);
    m_out.Text(",\"density\":");
    m_out.Int(sector.density);
    m_out.Text(",\"deleted\":");
    m_out.Int(sector.deletedMark);
    m_out.Text(",\"status\":");
    m_out.Int(sector.status);
    m_out.Text(",\"reserved\":\"");
    for (unsigned char byte : sector.reserved)
        m_out.Hex2(byte);
    m_out.Text("\",\"data_size\":");
    m_out.Int(sector.dataSize);
    m_out.Text(",\"data_offset\":");
    m_out.Int(sector.dataOffset);
    m_out.Text(",\"read_size\":");
    m_out.Int(sector.readSize);
    m_out.Text(",\"held_size\":");
    m_out.Int(sector.heldSize);
    m_out.Text(sector.repeated ? ",\"repeat\":true" : ",\"repeat\":false");
    m_out.Text(",\"flags\":[");
    // The loop index cannot tell which set bit comes first, so the separator stays empty until a
    // word has been written. Flags of 5 give the words for bits 0 and 2 with one comma between
    // them.
    const char* separator = "";
    for (int i = 0; i < kSectorFlagCount; ++i) {
        auto flag = static_cast<SectorFlag>(1u << i);
        if ((flags & flag) == 0) continue;
        char word[kFlagWordSize];
        FlagWord(flag, sector, word);
        m_out.Text(separator);
        String(word);
        separator = ",";
    }
    m_out.Text("],\"state\":\"");
    m_out.Text(StateName(sector.verdict.state));
    m_out.Text("\"}");
}

// Writes a whole object at once, unlike Image. A track that repeats another ends after same_as,
// without sectors, more or walks_into.
void JsonListingWriter::Track(const ImageListing& /*image*/, const TrackListing& track) {
    if (!m_firstTrack) m_out.Char(',');
    m_firstTrack = false;
    m_out.Text("{\"track\":");
    m_out.Int(track.track);
    m_out.Text(",\"offset\":");
    m_out.Int(track.offset);
    if (track.sameAs >= 0) {
        m_out.Text(",\"same_as\":");
        m_out.Int(track.sameAs);
        m_out.Char('}');
        return;
    }
    m_out.Text(",\"sectors\":[");
    for (int i = 0; i < track.count; ++i) {
        if (i > 0) m_out.Char(',');
        Sector(track.sectors[i]);
    }
    m_out.Text(track.more ? "],\"more\":true" : "],\"more\":false");
    m_out.Text(",\"walks_into\":");
    if (track.walksInto >= 0) {
        m_out.Int(track.walksInto);
    } else {
        m_out.Text("null");
    }
    m_out.Char('}');
}

// Closes the tracks array only where Image opened one. A read error comes after the array, so the
// tracks listed before it are kept and the line is still whole JSON.
void JsonListingWriter::EndImage(const ImageListing& image) {
    if (image.sameAs < 0) m_out.Char(']');
    if (image.readError != 0) {
        m_out.Text(",\"read_error\":");
        String(ErrorText(image.readError, "read failed"));
    }
    m_out.Char('}');
}

// Ends the images array and the object that BeginFile opened. The newline is the only one in the
// object's text, since those inside strings are escaped, and it keeps one file to one line.
void JsonListingWriter::EndFile(const FileListing& file) {
    m_out.Text("],");
    Notes(file.noteCount, file.notes);
    m_out.Text("}\n");
}
