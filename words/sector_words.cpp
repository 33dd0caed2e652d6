/*
 * Turns a sector's header fields into fixed rows of text, one topic to a row. DescribeSector
 * writes every row on each call, and snprintf cuts a text that is too long to 111 characters and a
 * NUL, so the caller's array must have the full kSectorWordLines rows.
 */
#include "words/sector_words.h"

#include <cstdio>

#include "words/messages.h"

namespace {

const char* DensityName(int density) {
    switch (density) {
        case kDensityDouble:
            return "double density (MFM)";
        case kDensityHigh:
            return "high density";
        case kDensitySingle:
            return "single density (FM)";
        default:
            return "unknown";
    }
}

}  // namespace

void DescribeSector(const SectorInfo& s, char lines[kSectorWordLines][kSectorWordSize]) {
    const SectorId& id = s.id;
    std::snprintf(lines[0], kSectorWordSize,
                  "ID %d,%d,%d,%d: cylinder %d, head %d, sector %d, size code %d (%d bytes)", id.c,
                  id.h, id.r, id.n, id.c, id.h, id.r, id.n, SizeOfCode(id.n));
    std::snprintf(lines[1], kSectorWordSize, "status 0x%02X: %s", s.status,
                  FdcStatusName(s.status));
    std::snprintf(lines[2], kSectorWordSize, "density 0x%02X: %s", s.density,
                  DensityName(s.density));
    // Any value but 0 counts as deleted; the hex keeps the exact byte visible.
    std::snprintf(lines[3], kSectorWordSize, "deleted mark 0x%02X: %s", s.deletedMark,
                  s.deletedMark == 0 ? "none, normal data" : "deleted data");
    std::snprintf(lines[4], kSectorWordSize,
                  "sector_count %d: the sectors its track holds, as this header says",
                  s.sectorCount);
    // For a repeated ID the read size is the first copy's, so this copy's own size is given too.
    // Three 11-character ints bring this text to 110 characters, so longer wording could be cut.
    if (s.repeated) {
        std::snprintf(lines[5], kSectorWordSize,
                      "data_size %d; a read of this ID gets %d bytes, the first copy's; this "
                      "copy holds %d",
                      s.dataSize, s.readSize, s.heldSize);
    } else {
        std::snprintf(lines[5], kSectorWordSize, "data_size %d; a read of this ID gets %d bytes",
                      s.dataSize, s.readSize);
    }
    // The cast makes the argument match %lld whatever integer type dataOffset has.
    std::snprintf(lines[6], kSectorWordSize, "data at byte %lld of the file%s",
                  static_cast<long long>(s.dataOffset),
                  s.beyond ? ", past its track or the image" : "");
}
