// d88ls's text:
//
//   image 0: name "SAMPLE" media 0x00 2D size 312688
//   image 0 track 0: 0,0,1,3=1024 0,0,2,3=1024/st=B0 ...
//   image 0 track 9: 4,1,1,3=1024 4,1,2,3=1024 -> track 100
//   image 0 track 80: same as track 79
//
// Each sector is its ID c,h,r,n, the byte count that a read by that ID gives,
// and a flag after a '/' for each thing its header says that a sound sector's
// would not. "-> track N": the walk met the start of track N, where a read of
// an ID this track lacks goes on.
#include "platform/platform.h"
#include "words/listing_writers.h"
#include "words/messages.h"

namespace {

constexpr int kNoteTextSize = 512;
// " 255,255,255,255=65535"
constexpr std::size_t kSectorTextSize = 22;

void SectorFlags(OutBuffer& out, unsigned flags, const SectorInfo& sector) {
    for (int i = 0; i < kSectorFlagCount; ++i) {
        auto flag = static_cast<SectorFlag>(1u << i);
        if ((flags & flag) == 0) continue;
        char word[kFlagWordSize];
        FlagWord(flag, sector, word);
        out.Char('/');
        out.Text(word);
    }
}

}  // namespace

void TextListingWriter::BeginFile(const FileListing& file) {
    if (!m_headings) return;
    if (m_files++ > 0) m_out.Char('\n');
    // A control byte in a name, a newline above all, becomes \xNN, as in
    // disk names: one heading is one line.
    const std::string path = ForConsole(file.path);
    for (const char* p = path.c_str(); *p != '\0'; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte == 0x7F) {
            m_out.Text("\\x");
            m_out.Hex2(byte);
        } else {
            m_out.Char(*p);
        }
    }
    m_out.Text(":\n");
}

void TextListingWriter::NoteLine(const char* prefix, int index, const Note& note) {
    char text[kNoteTextSize];
    FormatNote(note, text, sizeof text);
    m_out.Text(prefix);
    if (index >= 0) {
        m_out.Int(index);
        m_out.Text(": ");
    }
    m_out.Text("note: ");
    m_out.Text(text);
    m_out.Char('\n');
}

void TextListingWriter::Image(const ImageListing& image) {
    if (image.sameAs >= 0) return;  // the image it repeats says so
    m_out.Text("image ");
    m_out.Int(image.index);
    if (!image.readable) {
        m_out.Text(": cannot be read\n");
        return;
    }
    char name[kPrintableNameSize];
    PrintableName(image.name, name);
    m_out.Text(": name \"");
    m_out.Text(name);
    m_out.Text("\" media 0x");
    m_out.Hex2(image.mediaType);
    if (image.mediaLabel != nullptr) {
        m_out.Char(' ');
        m_out.Text(image.mediaLabel);
    }
    m_out.Text(" size ");
    m_out.Int(image.diskSize);
    if (image.writeProtect != 0) m_out.Text(" wp");
    if (image.tableEntries < kMaxTracks) {
        m_out.Text(" table ");
        m_out.Int(image.tableEntries);
    }
    m_out.Char('\n');
    for (int i = 0; i < image.noteCount; ++i)
        NoteLine("image ", image.index, image.notes[i]);
}

void TextListingWriter::Track(const ImageListing& image, const TrackListing& track) {
    m_out.Literal("image ");
    m_out.Int(image.index);
    m_out.Literal(" track ");
    m_out.Int(track.track);
    if (track.sameAs >= 0) {
        m_out.Text(": same as track ");
        m_out.Int(track.sameAs);
        m_out.Char('\n');
        return;
    }
    m_out.Char(':');
    // Room for every sector at once: a track is a few KiB of text at most.
    char* p = m_out.Room(kSectorTextSize * static_cast<std::size_t>(track.count));
    for (int i = 0; i < track.count; ++i) {
        const SectorInfo& sector = track.sectors[i];
        *p++ = ' ';
        p = PutBelowThousand(p, sector.id.c);
        *p++ = ',';
        p = PutBelowThousand(p, sector.id.h);
        *p++ = ',';
        p = PutBelowThousand(p, sector.id.r);
        *p++ = ',';
        p = PutBelowThousand(p, sector.id.n);
        *p++ = '=';
        p = PutSmallNumber(p, sector.readSize);
        if (sector.verdict.flags != 0) {
            m_out.Commit(p);
            SectorFlags(m_out, sector.verdict.flags, sector);
            p = m_out.Room(kSectorTextSize * static_cast<std::size_t>(track.count - i - 1));
        }
    }
    m_out.Commit(p);
    if (track.more) m_out.Text(" ...");
    if (track.walksInto >= 0) {
        m_out.Text(" -> track ");
        m_out.Int(track.walksInto);
    }
    m_out.Char('\n');
}

void TextListingWriter::EndImage(const ImageListing& image) {
    if (image.readError == 0) return;
    m_out.Text("image ");
    m_out.Int(image.index);
    m_out.Text(": cannot be read: ");
    m_out.Text(ErrorText(image.readError, "read failed"));
    m_out.Char('\n');
}

void TextListingWriter::EndFile(const FileListing& file) {
    for (int i = 0; i < file.noteCount; ++i)
        NoteLine("", -1, file.notes[i]);
}
