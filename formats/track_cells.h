// A track as a floppy drive sees it: a run of bit cells, each a flux change
// (1) or none (0), as HFE files hold them, one cell per sample. MFM writes
// one cell per sample; FM cells are twice as long, two samples each.
//
// The layout is the IBM one, with its standard gaps:
//   MFM: gap 4a (80 x 0x4E), 12 x 0x00, 3 x C2* and 0xFC (index mark),
//        gap 1 (50 x 0x4E); per sector: 12 x 0x00, 3 x A1*, 0xFE, C H R N,
//        CRC, gap 2 (22 x 0x4E), 12 x 0x00, 3 x A1*, 0xFB (0xF8: deleted),
//        the data, CRC, gap 3 (0x4E); then 0x4E to the end of the turn.
//   FM:  the same with gaps of 0xFF (40, 26, 11), 6 x 0x00 before each mark,
//        and marks of clock 0xD7 (index) and 0xC7 (others) instead of syncs.
// A* is A1 with the clock of bit 5 missing (cells 0x4489), C2* C2 with
// that of bit 4 (0x5224). The CRC is CCITT's, from 0xFFFF, over the syncs
// (MFM), the mark and the bytes after it.
#ifndef D88_FORMATS_TRACK_CELLS_H
#define D88_FORMATS_TRACK_CELLS_H

#include <vector>

#include "formats/disk_model.h"

using Cells = std::vector<unsigned char>;  // one sample a byte: 0 or 1

// Writes the sectors of track into cells, count samples long (one turn):
// MFM, or FM when fm. Each sector as its verdict says: a bad ID or data CRC
// for those statuses, a deleted-data mark for a deleted-data sector, no data
// mark for one without; its data cut or filled with fill to its size code.
// False when the sectors do not fit in one turn.
bool EncodeTrack(const ModelTrack& track, bool fm, int count, int fill, Cells* cells);

// Whether the sectors of track fit in a turn of count samples.
bool TrackFits(const ModelTrack& track, bool fm, int count);

// Reads the sectors that cells hold (up to kMaxListedSectors), in the order
// they pass the head: MFM, or FM when fm.
void DecodeTrack(const Cells& cells, bool fm, ModelTrack* track);

#endif
