// HFE files (revision 0, "HXCPICFE"), which floppy emulator drives play: a
// track's bit cells as a drive's head would meet them.
//
// Header, block 0 (512 bytes; multi-byte fields little-endian):
//   0x00 "HXCPICFE"   0x08 revision (0)   0x09 cylinders   0x0A sides
//   0x0B encoding (0 MFM, 2 FM)   0x0C bit rate (16, kbit/s of data)
//   0x0E rpm (16)   0x10 interface mode   0x11 unused   0x12 track list block
//   0x14 write allowed (0xFF; 0x00 protected)   0x15 single step (0xFF)
//   0x16, 0x18 track 0 side 0, 1: 0x00 when 0x17, 0x19 name another encoding
//   the rest 0xFF.
// Track list: per cylinder its first block (16) and its bytes (16, both sides).
// Track data: blocks of 512 bytes, the first 256 of side 0, the next 256 of
// side 1; in each byte the first cell is bit 0. Each sample lasts half a
// data bit of the bit rate: one MFM cell, or half an FM cell.
#ifndef D88_FORMATS_HFE_FORMAT_H
#define D88_FORMATS_HFE_FORMAT_H

#include <cstdint>
#include <string>
#include <vector>

#include "formats/disk_model.h"
#include "formats/format_loss.h"

bool LooksLikeHfe(const unsigned char* bytes, std::int64_t size);

// Reads an HFE file's tracks into model; false, with why set, when it is not
// one the reader can follow.
bool ReadHfeImage(const unsigned char* bytes, std::int64_t size, DiskModel* model,
                  std::string* why);

// What an HFE file would lose of model.
void FindHfeLosses(const DiskModel& model, LossList* losses);

// Appends model as an HFE file: 250 kbit/s at 300 rpm for double density,
// 500 kbit/s for 2HD, at 360 rpm where its tracks fit.
void WriteHfeImage(const DiskModel& model, int fill, std::vector<unsigned char>* out);

#endif
