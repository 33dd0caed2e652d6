// Readers of IMD and HFE files written for the tests from the formats' own
// descriptions, sharing no code with the library: what floptool does not
// look at (CRCs, marks, record types, the maps, the header's encoding bytes)
// is checked against these.
#ifndef D88_TESTS_SUPPORT_FORMAT_ORACLES_H
#define D88_TESTS_SUPPORT_FORMAT_ORACLES_H

#include <string>
#include <vector>

#include "tests/support/d88_builder.h"

// ImageDisk: "IMD v.vv: date\r\n", a comment, 0x1A, then track records.
struct ImdSector {
    int c;
    int h;
    int r;
    int size;  // bytes
    int type;  // the record type, 0 to 8
    Bytes data;
};

struct ImdTrack {
    int mode;
    int cylinder;
    int headByte;  // the head and the map flags, as stored
    int sizeCode;
    std::vector<ImdSector> sectors;
};

struct ImdFile {
    std::string headerLine;  // without its line end
    std::string comment;
    std::vector<ImdTrack> tracks;
};

// False, with why, when bytes are no whole IMD file.
bool ParseImd(const Bytes& bytes, ImdFile* file, std::string* why);

// HFE (revision 0): a 512-byte header, a track list, and each cylinder's
// samples in 512-byte blocks, 256 bytes of side 0 then 256 of side 1, each
// byte's bit 0 first.
struct HfeFile {
    int revision;
    int cylinders;
    int sides;
    int encoding;
    int bitRate;
    int rpm;
    int interfaceMode;
    int writeAllowed;
    int track0Side0Alt;
    int track0Side0Encoding;
    int track0Side1Alt;
    int track0Side1Encoding;
    // The samples of each cylinder's sides, one a byte.
    std::vector<std::vector<Bytes>> samples;
};

bool ParseHfe(const Bytes& bytes, HfeFile* file, std::string* why);

// A sector as the cells of a track hold it.
struct CellSector {
    int c;
    int h;
    int r;
    int n;
    bool idCrcGood;
    int dataMark;  // 0xFB, 0xF8, or 0: none followed the ID
    bool dataCrcGood;
    Bytes data;
};

// The sectors in samples, MFM (a cell a sample) or FM (a cell two samples).
std::vector<CellSector> DecodeCells(const Bytes& samples, bool fm);

#endif
