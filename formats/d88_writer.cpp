/*
 * Serialises a DiskModel as D88 bytes at the end of a caller's buffer. AppendD88Image reserves a
 * zeroed image header, appends the sectors of each track that has any while noting the track's
 * offset, and fills in the header fields last, when the total size is known. Offsets count from
 * the image's own start, so whatever already stands in the buffer does not shift them.
 */
#include "formats/d88_writer.h"

#include <algorithm>
#include <cstring>

namespace {

void PutLE16(unsigned char* at, unsigned value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void PutLE32(unsigned char* at, std::uint32_t value) {
    PutLE16(at, value & 0xFFFF);
    PutLE16(at + 2, value >> 16);
}

void AppendSector(const ModelSector& sector, std::vector<unsigned char>* out) {
    SectorInfo info = sector.info;
    // The header must state the length of the bytes that follow it, whatever dataSize the model
    // carries.
    info.dataSize = static_cast<int>(sector.data.size());
    unsigned char header[kSectorHeaderSize];
    EncodeSectorHeader(info, header);
    out->insert(out->end(), header, header + kSectorHeaderSize);
    out->insert(out->end(), sector.data.begin(), sector.data.end());
}

}  // namespace

void AppendD88Image(const DiskModel& model, std::vector<unsigned char>* out) {
    const std::size_t start = out->size();
    out->resize(start + kImageHeaderSize);
    for (int t = 0; t < kMaxTracks; ++t) {
        const std::vector<ModelSector>& sectors = model.tracks[t].sectors;
        if (sectors.empty()) continue;
        const std::size_t entry =
            start + kTrackTableOffset + static_cast<std::size_t>(t) * kTrackEntrySize;
        // An absent track keeps the 0 that resize left in its entry. The pointer is taken afresh
        // for each track, since appending sectors can move the buffer.
        PutLE32(out->data() + entry, static_cast<std::uint32_t>(out->size() - start));
        for (const ModelSector& sector : sectors)
            AppendSector(sector, out);
    }
    unsigned char* header = out->data() + start;
    // The field stays NUL-terminated: it was zeroed, and 17 bytes hold 16.
    const std::size_t length =
        model.name.size() < kDiskNameLength ? model.name.size() : kDiskNameLength;
    std::copy(model.name.begin(), model.name.begin() + static_cast<std::ptrdiff_t>(length),
              header + kDiskNameOffset);
    header[kWriteProtectOffset] = static_cast<unsigned char>(model.writeProtect);
    header[kMediaTypeOffset] = static_cast<unsigned char>(model.mediaType);
    PutLE32(header + kDiskSizeOffset, static_cast<std::uint32_t>(out->size() - start));
}
