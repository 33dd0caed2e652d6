/*
 * Takes IMD files, HFE files and tracks of cells apart into plain structures that tests can
 * compare. ParseImd and ParseHfe walk the bytes front to back or by offset, and return false with
 * a reason when a part they need is cut short. ParseHfe stops at samples, one 0 or 1 per element
 * for each cylinder and side. DecodeCells turns such samples into sectors: Decode looks for marks,
 * and CellReader reads the fields behind them and checks their CRCs.
 */
#include "tests/support/format_oracles.h"

#include <cstdint>

namespace {

int LE16(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

bool Fail(std::string* why, const char* text) {
    *why = text;
    return false;
}

// CRC-CCITT as the floppy controllers compute it: polynomial x^16 + x^12 +
// x^5 + 1, most significant bit first, from 0xFFFF.
std::uint16_t Ccitt(std::uint16_t crc, unsigned char byte) {
    for (int bit = 7; bit >= 0; --bit) {
        // The bit leaving the register is compared with the incoming one; the polynomial goes in
        // when they differ. After the three A1 syncs the register holds 0xCDB4.
        const bool top = ((crc >> 15) & 1) != ((byte >> bit) & 1);
        crc = static_cast<std::uint16_t>(crc << 1);
        if (top) crc ^= 0x1021;
    }
    return crc;
}

// The 16 cells of a byte with a clock pattern: clock and data bits taken in
// turn, the most significant first.
unsigned Interleave(unsigned clock, unsigned data) {
    unsigned cells = 0;
    // Clock 0xC7 with data 0xFE gives the pairs 11 11 01 01 01 11 11 10, which is 0xF57E.
    for (int bit = 7; bit >= 0; --bit)
        cells = cells << 2 | ((clock >> bit) & 1) << 1 | ((data >> bit) & 1);
    return cells;
}

// Coded by the usual rule, A1 would be 0x44A9, so the missing clock tells a sync from a data byte
// A1.
constexpr unsigned kMfmSync = 0x4489;  // A1 with one clock missing
// Ordinary FM bytes have all eight clocks set; the three missing here set a mark apart from data.
constexpr unsigned kFmMarkClock = 0xC7;
constexpr int kIdMark = 0xFE;

// Positions count cells, 16 to a byte, the clock before the data bit. The cells are held by
// reference and must outlive the reader. Window and Byte check no bounds; their callers do.
struct CellReader {
    const Bytes& cells;
    bool fm;

    unsigned Window(std::size_t at) const {
        unsigned window = 0;
        for (std::size_t i = at; i < at + 16; ++i)
            window = window << 1 | cells[i];
        return window;
    }
    // The data bits of the 8 bit cells from at.
    int Byte(std::size_t at) const {
        int value = 0;
        // The + 1 skips each clock: bit 7 comes from at + 1, bit 0 from at + 15.
        for (int k = 0; k < 8; ++k)
            value = value << 1 | cells[at + 2 * static_cast<std::size_t>(k) + 1];
        return value;
    }
    // Whether a mark starts at, and where its byte's cells start.
    bool MarkAt(std::size_t at, std::size_t* markCells) const {
        if (!fm) {
            // In MFM the syncs carry the missing clock, so the mark byte follows them, 48 cells
            // on, and may have any value. In FM the mark byte itself is the pattern, so its cells
            // start at the match.
            for (int s = 0; s < 3; ++s)
                if (Window(at + 16 * static_cast<std::size_t>(s)) != kMfmSync) return false;
            *markCells = at + 48;
            return true;
        }
        const unsigned window = Window(at);
        for (unsigned mark : {0xFEu, 0xFBu, 0xF8u}) {
            if (window != Interleave(kFmMarkClock, mark)) continue;
            *markCells = at;
            return true;
        }
        return false;
    }
    // The CRC a field begins with: the syncs (MFM) and the mark.
    std::uint16_t StartCrc(int mark) const {
        std::uint16_t crc = 0xFFFF;
        for (int s = 0; !fm && s < 3; ++s)
            crc = Ccitt(crc, 0xA1);
        return Ccitt(crc, static_cast<unsigned char>(mark));
    }
    // Reads count bytes and the CRC after a mark; whether the CRC holds.
    // False too when the track ends first.
    bool Field(std::size_t markCells, int mark, int count, Bytes* bytes) const {
        std::uint16_t crc = StartCrc(mark);
        // Cleared before the length check, so after a false result an empty vector means a field
        // cut short, and a full one means a bad CRC.
        bytes->clear();
        // The mark, count bytes and two CRC bytes must fit: an ID field of 4 needs 7 * 16 = 112
        // cells.
        if (markCells + 16 * static_cast<std::size_t>(count + 3) > cells.size()) return false;
        for (int i = 0; i < count + 2; ++i) {
            const int byte = Byte(markCells + 16 * static_cast<std::size_t>(i + 1));
            if (i < count) bytes->push_back(static_cast<unsigned char>(byte));
            crc = Ccitt(crc, static_cast<unsigned char>(byte));
        }
        return crc == 0;  // the CRC over the CRC itself leaves 0
    }
};

std::vector<CellSector> Decode(const Bytes& cells, bool fm) {
    std::vector<CellSector> sectors;
    const CellReader in{cells, fm};
    bool waiting = false;  // for the data of the last ID
    // Four bytes of cells must remain, because MarkAt may read three syncs and Byte then reads the
    // mark behind them.
    for (std::size_t at = 0; at + 16 * 4 <= cells.size();) {
        std::size_t markCells = 0;
        if (!in.MarkAt(at, &markCells)) {
            // Byte boundaries are unknown until a mark is found, so the search moves by one cell,
            // not by 16.
            ++at;
            continue;
        }
        const int mark = in.Byte(markCells);
        Bytes bytes;
        if (mark == kIdMark) {
            const bool good = in.Field(markCells, mark, 4, &bytes);
            if (bytes.size() < 4) break;
            // An ID with a bad CRC is listed too, with its flag false, and still takes the data
            // field that follows. Until one does, dataMark stays 0.
            sectors.push_back(
                CellSector{bytes[0], bytes[1], bytes[2], bytes[3], good, 0, false, {}});
            waiting = true;
            at = markCells + 16 * 7;
            continue;
        }
        // A data mark counts only after an ID that has no data yet; others are stepped over.
        if ((mark == 0xFB || mark == 0xF8) && waiting) {
            CellSector& sector = sectors.back();
            sector.dataMark = mark;
            // The mask keeps the size between 128 and 16384 bytes; n = 3 gives 1024.
            sector.dataCrcGood = in.Field(markCells, mark, 128 << (sector.n & 7), &sector.data);
            waiting = false;
            // Jumping over the mark, data and CRC keeps the contents from being searched for
            // marks. If the field was cut short, data is empty and the search resumes three bytes
            // on.
            at = markCells + 16 * (sector.data.size() + 3);
            continue;
        }
        at = markCells + 16;
    }
    return sectors;
}

}  // namespace

bool ParseImd(const Bytes& bytes, ImdFile* file, std::string* why) {
    *file = ImdFile{};
    std::size_t at = 0;
    while (at + 1 < bytes.size() && !(bytes[at] == '\r' && bytes[at + 1] == '\n'))
        ++at;
    if (at + 1 >= bytes.size()) return Fail(why, "no header line");
    file->headerLine.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += 2;
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != 0x1A)
        ++end;
    if (end == bytes.size()) return Fail(why, "no comment end");
    file->comment.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
    at = end + 1;
    // Claims the next count bytes and returns where they start, or size + 1 if they overrun. With
    // 100 bytes and at = 98, take(5) returns 101. Since at moves on regardless, one check after
    // several calls catches an overrun in any of them.
    auto take = [&](std::size_t count) {
        const std::size_t from = at;
        at += count;
        return at <= bytes.size() ? from : bytes.size() + 1;
    };
    while (at < bytes.size()) {
        const std::size_t head = take(5);
        if (head > bytes.size()) return Fail(why, "a track header cut short");
        ImdTrack track{bytes[head], bytes[head + 1], bytes[head + 2], bytes[head + 4], {}};
        const int count = bytes[head + 3];
        const std::size_t numbers = take(static_cast<std::size_t>(count));
        // The optional maps follow the sector numbers in a fixed order, so these calls must keep
        // theirs. 0 can stand for an absent map because the header line and comment end come
        // before any real one.
        const std::size_t cylinders = (track.headByte & 0x80) != 0 ? take(count) : 0;
        const std::size_t heads = (track.headByte & 0x40) != 0 ? take(count) : 0;
        const std::size_t sizes =
            track.sizeCode == 0xFF ? take(2 * static_cast<std::size_t>(count)) : 0;
        if (at > bytes.size()) return Fail(why, "a track's maps cut short");
        for (int i = 0; i < count; ++i) {
            ImdSector sector{};
            sector.r = bytes[numbers + static_cast<std::size_t>(i)];
            sector.c =
                cylinders != 0 ? bytes[cylinders + static_cast<std::size_t>(i)] : track.cylinder;
            // The two upper bits only flag the maps and are masked off the head number.
            sector.h =
                heads != 0 ? bytes[heads + static_cast<std::size_t>(i)] : track.headByte & 0x3F;
            // Size code 0xFF means a two-byte size for each sector; otherwise code 3 gives 128 <<
            // 3 = 1024.
            sector.size = sizes != 0 ? LE16(bytes, sizes + 2 * static_cast<std::size_t>(i))
                                     : 128 << track.sizeCode;
            const std::size_t type = take(1);
            if (type > bytes.size()) return Fail(why, "a record cut short");
            sector.type = bytes[type];
            if (sector.type > 8) return Fail(why, "an unknown record type");
            if (sector.type != 0) {
                // Type 0 has no data. Odd types store every byte of the sector; even ones store a
                // single byte, repeated here to the full size.
                const bool whole = sector.type % 2 == 1;
                const std::size_t data = take(whole ? static_cast<std::size_t>(sector.size) : 1);
                if (data > bytes.size()) return Fail(why, "a record's data cut short");
                if (whole) {
                    sector.data.assign(
                        bytes.begin() + static_cast<std::ptrdiff_t>(data),
                        bytes.begin() + static_cast<std::ptrdiff_t>(data) + sector.size);
                } else {
                    sector.data.assign(static_cast<std::size_t>(sector.size), bytes[data]);
                }
            }
            track.sectors.push_back(sector);
        }
        file->tracks.push_back(track);
    }
    return true;
}

bool ParseHfe(const Bytes& bytes, HfeFile* file, std::string* why) {
    *file = HfeFile{};
    // The minimum length also covers the fixed header fields below, which are read without further
    // checks.
    if (bytes.size() < 1024 || std::string(bytes.begin(), bytes.begin() + 8) != "HXCPICFE")
        return Fail(why, "no HFE header");
    file->revision = bytes[0x08];
    file->cylinders = bytes[0x09];
    file->sides = bytes[0x0A];
    file->encoding = bytes[0x0B];
    file->bitRate = LE16(bytes, 0x0C);
    file->rpm = LE16(bytes, 0x0E);
    file->interfaceMode = bytes[0x10];
    file->writeAllowed = bytes[0x14];
    file->track0Side0Alt = bytes[0x16];
    file->track0Side0Encoding = bytes[0x17];
    file->track0Side1Alt = bytes[0x18];
    file->track0Side1Encoding = bytes[0x19];
    // The list's place and each track's offset are counted in blocks of 512 bytes.
    const std::size_t list = static_cast<std::size_t>(LE16(bytes, 0x12)) * 512;
    for (int c = 0; c < file->cylinders; ++c) {
        const std::size_t entry = list + 4 * static_cast<std::size_t>(c);
        if (entry + 4 > bytes.size()) return Fail(why, "the track list cut short");
        const std::size_t offset = static_cast<std::size_t>(LE16(bytes, entry)) * 512;
        // The stored length covers both sides, so one side has half of it.
        const std::size_t sideBytes = static_cast<std::size_t>(LE16(bytes, entry + 2)) / 2;
        std::vector<Bytes> sides;
        for (int side = 0; side < file->sides; ++side) {
            Bytes samples;
            for (std::size_t i = 0; i < sideBytes; ++i) {
                // Each 512-byte block holds 256 bytes of side 0, then 256 of side 1. Byte 300 of
                // side 1 lies at offset + 512 + 256 + 44.
                const std::size_t place =
                    offset + i / 256 * 512 + static_cast<std::size_t>(side) * 256 + i % 256;
                if (place >= bytes.size()) return Fail(why, "a track past the end");
                // The least significant bit comes first: 0x01 gives a 1, then seven 0s.
                for (int bit = 0; bit < 8; ++bit)
                    samples.push_back(static_cast<unsigned char>((bytes[place] >> bit) & 1));
            }
            sides.push_back(samples);
        }
        file->samples.push_back(sides);
    }
    return true;
}

std::vector<CellSector> DecodeCells(const Bytes& samples, bool fm) {
    if (!fm) return Decode(samples, false);
    // An FM cell is two samples; its flux change lies in one of them.
    std::vector<CellSector> best;
    // Which sample of each pair holds the change is not known, so both are tried and the one
    // yielding more sectors wins, whatever their CRCs; a tie keeps phase 0.
    for (int phase = 0; phase < 2; ++phase) {
        Bytes cells;
        for (std::size_t i = static_cast<std::size_t>(phase); i < samples.size(); i += 2)
            cells.push_back(samples[i]);
        std::vector<CellSector> found = Decode(cells, true);
        if (found.size() > best.size()) best = found;
    }
    return best;
}
