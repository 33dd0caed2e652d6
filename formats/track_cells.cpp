#include "formats/track_cells.h"

#include <cstdint>
#include <numeric>

namespace {

// What a mark byte says.
constexpr int kIndexMark = 0xFC;
constexpr int kIdMark = 0xFE;
constexpr int kDataMark = 0xFB;
constexpr int kDeletedDataMark = 0xF8;
constexpr int kMarkClock = 0xC7;       // FM: the clock of an ID or data mark
constexpr int kIndexMarkClock = 0xD7;  // FM: the clock of the index mark
constexpr int kNormalClock = 0xFF;     // FM: the clock of every other byte
constexpr unsigned kSyncA1 = 0x4489;   // MFM: A1 without the clock of bit 5
constexpr unsigned kSyncC2 = 0x5224;   // MFM: C2 without the clock of bit 4
constexpr int kSyncA1Byte = 0xA1;
constexpr int kSyncCount = 3;

struct Layout {
    int gapByte;
    int gap4a;
    int gap1;
    int gap2;
    int syncZeros;
    int markBytes;  // the syncs and the mark
    int samplesPerCell;
};
constexpr Layout kMfm = {0x4E, 80, 50, 22, 12, 4, 1};
constexpr Layout kFm = {0xFF, 40, 26, 11, 6, 1, 2};
constexpr int kCrcBytes = 2;
constexpr int kIdBytes = 4;
constexpr int kMinGap3 = 8;
constexpr int kMaxGap3 = 116;
constexpr int kCellsPerByte = 16;  // a clock and a data cell per bit

std::uint16_t Crc(std::uint16_t crc, int byte) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int i = 0; i < 8; ++i)
        crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    return crc;
}

// The CRC a mark starts: over the syncs in MFM, then the mark.
std::uint16_t MarkCrc(bool fm, int mark) {
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; !fm && i < kSyncCount; ++i)
        crc = Crc(crc, kSyncA1Byte);
    return Crc(crc, mark);
}

int DataBytesOf(const ModelSector& sector) {
    return SizeOfCode(sector.info.id.n);
}

// A sector that holds no bytes, as one read from cells whose data mark was
// never found, gets none.
bool HasDataMark(const ModelSector& sector) {
    return sector.info.status != kStatusNoDataMark && !sector.data.empty();
}

// The bytes of a sector in a turn, gap 3 not included.
int SectorBytes(const ModelSector& sector, const Layout& layout) {
    int bytes = layout.syncZeros + layout.markBytes + kIdBytes + kCrcBytes + layout.gap2;
    if (HasDataMark(sector))
        bytes += layout.syncZeros + layout.markBytes + DataBytesOf(sector) + kCrcBytes;
    return bytes;
}

// The gap 3 that fits the track in a turn of count samples; below kMinGap3
// it does not fit.
int Gap3For(const ModelTrack& track, const Layout& layout, int count) {
    const int turn = count / (kCellsPerByte * layout.samplesPerCell);
    const int index = layout.gap4a + layout.syncZeros + layout.markBytes + layout.gap1;
    const int used = std::accumulate(track.sectors.begin(), track.sectors.end(), index,
                                     [&layout](int sum, const ModelSector& sector) {
                                         return sum + SectorBytes(sector, layout);
                                     });
    if (track.sectors.empty()) return kMaxGap3;
    const int gap = (turn - used) / static_cast<int>(track.sectors.size());
    return gap < kMaxGap3 ? gap : kMaxGap3;
}

// Cells written one byte at a time.
struct Writer {
    bool fm;
    Cells* cells;
    int lastBit;

    void Cell(int bit) {
        if (fm) cells->push_back(0);
        cells->push_back(static_cast<unsigned char>(bit));
    }
    void Raw(unsigned pattern) {
        for (int i = kCellsPerByte - 1; i >= 0; --i)
            Cell(static_cast<int>((pattern >> i) & 1));
    }
    // A byte with the clock cells MFM gives it, or FM's clock.
    void Byte(int value, int clock = kNormalClock) {
        for (int i = 7; i >= 0; --i) {
            const int bit = (value >> i) & 1;
            Cell(fm ? (clock >> i) & 1 : (lastBit | bit) == 0);
            Cell(bit);
            lastBit = bit;
        }
    }
    void Repeat(int value, int count) {
        for (int i = 0; i < count; ++i)
            Byte(value);
    }
    // The zeros, syncs and mark before a field; its CRC starts here.
    std::uint16_t Mark(const Layout& layout, int mark) {
        Repeat(0x00, layout.syncZeros);
        for (int i = 0; !fm && i < kSyncCount; ++i)
            Raw(kSyncA1);
        if (!fm) lastBit = 1;
        Byte(mark, kMarkClock);
        return MarkCrc(fm, mark);
    }
    void Field(std::uint16_t crc, const unsigned char* bytes, int size, bool badCrc) {
        for (int i = 0; i < size; ++i) {
            Byte(bytes[i]);
            crc = Crc(crc, bytes[i]);
        }
        if (badCrc) crc = static_cast<std::uint16_t>(~crc);
        Byte(crc >> 8);
        Byte(crc & 0xFF);
    }
};

void WriteIndexMark(Writer* out, const Layout& layout) {
    out->Repeat(layout.gapByte, layout.gap4a);
    out->Repeat(0x00, layout.syncZeros);
    if (out->fm) {
        out->Byte(kIndexMark, kIndexMarkClock);
    } else {
        for (int i = 0; i < kSyncCount; ++i)
            out->Raw(kSyncC2);
        out->lastBit = 0;
        out->Byte(kIndexMark);
    }
    out->Repeat(layout.gapByte, layout.gap1);
}

void WriteSector(Writer* out, const Layout& layout, const ModelSector& sector, int gap3, int fill) {
    const SectorInfo& info = sector.info;
    const unsigned char id[kIdBytes] = {info.id.c, info.id.h, info.id.r, info.id.n};
    out->Field(out->Mark(layout, kIdMark), id, kIdBytes, info.status == kStatusIdCrcError);
    out->Repeat(layout.gapByte, layout.gap2);
    if (HasDataMark(sector)) {
        std::vector<unsigned char> data(static_cast<std::size_t>(DataBytesOf(sector)),
                                        static_cast<unsigned char>(fill));
        for (std::size_t i = 0; i < data.size() && i < sector.data.size(); ++i)
            data[i] = sector.data[i];
        const int mark = info.verdict.deletedData ? kDeletedDataMark : kDataMark;
        out->Field(out->Mark(layout, mark), data.data(), static_cast<int>(data.size()),
                   info.status == kStatusDataCrcError);
    }
    out->Repeat(layout.gapByte, gap3);
}

// Cells read one byte at a time, from a position.
struct Reader {
    const Cells& cells;
    int samples;  // per cell
    int phase;    // FM: the sample of a cell that holds its flux change

    int Count() const { return (static_cast<int>(cells.size()) - phase) / samples; }
    int CellAt(int i) const {
        return cells[static_cast<std::size_t>(i) * static_cast<std::size_t>(samples) +
                     static_cast<std::size_t>(phase)];
    }
    unsigned RawAt(int i) const {
        unsigned pattern = 0;
        for (int k = 0; k < kCellsPerByte; ++k)
            pattern = pattern << 1 | static_cast<unsigned>(CellAt(i + k));
        return pattern;
    }
    int ByteAt(int i) const {
        int value = 0;
        for (int k = 1; k < kCellsPerByte; k += 2)
            value = value << 1 | CellAt(i + k);
        return value;
    }
};

unsigned FmMarkCells(int mark) {
    unsigned pattern = 0;
    for (int i = 7; i >= 0; --i) {
        pattern = pattern << 2 | static_cast<unsigned>((kMarkClock >> i) & 1) << 1 |
                  static_cast<unsigned>((mark >> i) & 1);
    }
    return pattern;
}

// The cells that every FM ID or data mark shares: its clock, 0xC7, and the
// five high bits of 0xF8, 0xFB and 0xFE.
constexpr unsigned kFmMarkMask = 0xFFC0;
constexpr unsigned kFmMarkBits = 0xF540;

// The mark that starts at cell i, or -1: three A1 syncs and a mark in MFM,
// an ID or data mark with its clock in FM. *after is the cell after it.
int MarkAt(const Reader& in, int i, bool fm, int* after) {
    if (fm) {
        const unsigned pattern = in.RawAt(i);
        for (int mark : {kIdMark, kDataMark, kDeletedDataMark}) {
            if (pattern != FmMarkCells(mark)) continue;
            *after = i + kCellsPerByte;
            return mark;
        }
        return -1;
    }
    for (int k = 0; k < kSyncCount; ++k) {
        if (in.RawAt(i + k * kCellsPerByte) != kSyncA1) return -1;
    }
    *after = i + (kSyncCount + 1) * kCellsPerByte;
    return in.ByteAt(i + kSyncCount * kCellsPerByte);
}

// Reads size bytes and their CRC from cell at; false when the CRC is bad.
bool ReadField(const Reader& in, int at, std::uint16_t crc, int size,
               std::vector<unsigned char>* bytes) {
    bytes->resize(static_cast<std::size_t>(size));
    for (int k = 0; k < size; ++k) {
        (*bytes)[static_cast<std::size_t>(k)] =
            static_cast<unsigned char>(in.ByteAt(at + k * kCellsPerByte));
        crc = Crc(crc, (*bytes)[static_cast<std::size_t>(k)]);
    }
    const int stored =
        in.ByteAt(at + size * kCellsPerByte) << 8 | in.ByteAt(at + (size + 1) * kCellsPerByte);
    return stored == crc;
}

// The most cells between the end of an ID field and its data mark: gap 2
// and the zeros with room to spare.
constexpr int kMostIdToData = 64 * kCellsPerByte;

}  // namespace

bool TrackFits(const ModelTrack& track, bool fm, int count) {
    return Gap3For(track, fm ? kFm : kMfm, count) >= kMinGap3;
}

bool EncodeTrack(const ModelTrack& track, bool fm, int count, int fill, Cells* cells) {
    const Layout& layout = fm ? kFm : kMfm;
    const int gap3 = Gap3For(track, layout, count);
    if (gap3 < kMinGap3) return false;
    cells->clear();
    cells->reserve(static_cast<std::size_t>(count));
    Writer out{fm, cells, 0};
    WriteIndexMark(&out, layout);
    for (const ModelSector& sector : track.sectors)
        WriteSector(&out, layout, sector, gap3, fill);
    while (static_cast<int>(cells->size()) + kCellsPerByte * layout.samplesPerCell <= count)
        out.Byte(layout.gapByte);
    cells->resize(static_cast<std::size_t>(count), 0);
    return true;
}

void DecodeTrack(const Cells& cells, bool fm, ModelTrack* track) {
    track->sectors.clear();
    for (int phase = fm ? 1 : 0; phase >= 0 && track->sectors.empty(); --phase) {
        const Reader in{cells, fm ? 2 : 1, phase};
        const int last = in.Count() - (kSyncCount + 1) * kCellsPerByte;
        int idEnd = -1;  // the cell after the last ID field, while it waits for its data
        // The 16 cells from i, rolled on one cell at a time: most cells start no mark.
        unsigned window = 0;
        int windowAt = -2;
        for (int i = 0; i < last; ++i) {
            window = windowAt == i - 1
                         ? (window << 1 | static_cast<unsigned>(in.CellAt(i + kCellsPerByte - 1))) &
                               0xFFFF
                         : in.RawAt(i);
            windowAt = i;
            if (fm ? (window & kFmMarkMask) != kFmMarkBits : window != kSyncA1) continue;
            int after = 0;
            const int mark = MarkAt(in, i, fm, &after);
            const bool room = track->sectors.size() < kMaxListedSectors;
            if (mark == kIdMark && room &&
                after + (kIdBytes + kCrcBytes) * kCellsPerByte <= in.Count()) {
                std::vector<unsigned char> id;
                const bool good = ReadField(in, after, MarkCrc(fm, mark), kIdBytes, &id);
                track->sectors.push_back(ModelSector{});
                SectorInfo& info = track->sectors.back().info;
                info.id = SectorId{id[0], id[1], id[2], id[3]};
                info.density = fm ? kDensitySingle : kDensityDouble;
                info.status = good ? kStatusNoDataMark : kStatusIdCrcError;
                idEnd = after + (kIdBytes + kCrcBytes) * kCellsPerByte;
                i = idEnd - 1;
                continue;
            }
            if ((mark != kDataMark && mark != kDeletedDataMark) || idEnd < 0 ||
                i - idEnd > kMostIdToData)
                continue;
            ModelSector& sector = track->sectors.back();
            const int size = SizeOfCode(sector.info.id.n < 7 ? sector.info.id.n : 7);
            if (after + (size + kCrcBytes) * kCellsPerByte > in.Count()) break;
            const bool good = ReadField(in, after, MarkCrc(fm, mark), size, &sector.data);
            const bool deleted = mark == kDeletedDataMark;
            if (deleted) sector.info.deletedMark = kStatusDeletedData;
            if (sector.info.status != kStatusIdCrcError)
                sector.info.status = !good ? kStatusDataCrcError : deleted ? kStatusDeletedData : 0;
            idEnd = -1;
            i = after + (size + kCrcBytes) * kCellsPerByte - 1;
        }
    }
    for (ModelSector& sector : track->sectors)
        sector.info.sectorCount = static_cast<int>(track->sectors.size());
    JudgeModelTrack(track);
}
