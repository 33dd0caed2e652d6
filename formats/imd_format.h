// ImageDisk (.imd) files. An IMD file is a line of text, "IMD 1.18: date",
// a comment, the byte 0x1A, then each track:
//   mode (1)      0 to 2: FM at 500, 300, 250 kbps; 3 to 5: MFM at the same
//   cylinder (1)
//   head (1)      bit 7: a cylinder map follows; bit 6: a head map follows
//   sectors (1)
//   size code (1) 0 to 6 for 128 << code bytes; 0xFF: a table of sizes follows
//   the sector numbers (1 each), the cylinder map and the head map when
//   flagged (1 each), the size table when flagged (16 bits each), then for
//   each sector a record: its type (1), then its data, whole for an odd
//   type, as one byte repeated for an even one, none for type 0:
//     0 unavailable  1 normal  3 deleted  5 data error  7 deleted, data error
//     (2, 4, 6 and 8 are 1, 3, 5 and 7 compressed)
// Here the comment is the disk's name: its first line, up to a NUL and up to
// a D88 name's 16 bytes.
#ifndef D88_FORMATS_IMD_FORMAT_H
#define D88_FORMATS_IMD_FORMAT_H

#include <cstdint>
#include <string>
#include <vector>

#include "formats/disk_model.h"
#include "formats/format_loss.h"

// Whether bytes start as an IMD file does.
bool LooksLikeImd(const unsigned char* bytes, std::int64_t size);

// Reads an IMD file into model; false, with why set, when it is not one the
// reader can follow. The comment, whole, goes to comment when given: what of
// it the name does not keep is the caller's to tell.
bool ReadImdImage(const unsigned char* bytes, std::int64_t size, DiskModel* model, std::string* why,
                  std::string* comment = nullptr);

// The bytes of comment that the disk's name does not keep, line ends aside.
int CommentBytesNotKept(const std::string& comment, const std::string& name);

// What an IMD file would lose of model.
void FindImdLosses(const DiskModel& model, LossList* losses);

// Appends model as an IMD file, dated date ("dd/mm/yyyy hh:mm:ss"), short
// sectors filled with fill: each
// track as its first sector's density and size code say, whatever the others
// say.
void WriteImdImage(const DiskModel& model, const char* date, int fill,
                   std::vector<unsigned char>* out);

#endif
