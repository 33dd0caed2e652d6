// The words for what a conversion would lose: one line for each loss.
#ifndef D88_WORDS_LOSS_WORDS_H
#define D88_WORDS_LOSS_WORDS_H

#include <cstdint>
#include <string>

#include "formats/disk_model.h"
#include "formats/format_loss.h"

// "raw cannot hold image 0 track 9 sector 4,1,2,3: status 0xB0 (data CRC
// error)", without a line end; format is the target's name.
std::string LossLine(const char* format, int image, const FormatLoss& loss, const DiskModel& model);

// "raw keeps no disk name ("GAME DISK")", for a loss that IsNote calls a
// note, without a line end.
std::string NoteLine(const char* format, const FormatLoss& loss, const DiskModel& model);

// Why a D88 image cannot be followed by another's in a join: its image
// says the next begins at chainEnd, and its bytes end at end. "100 bytes at
// 0x00001234 after its last image are no image: ...", without a line end.
std::string JoinBreakLine(int image, std::int64_t chainEnd, std::int64_t end);

// Why a split is refused whose file name is, through a link, the file of
// an earlier name: "d-1.d88 is d-0.d88 too: ...", without a line end.
std::string SplitCollisionLine(const std::string& name, const std::string& earlier);

// Why a file that holds more images than the reader indexes is refused
// whole, without a line end.
std::string MoreImagesLine();

// Why a join is refused whose OUT would hold more images than a D88 file
// is read to: "a D88 OUT holds at most 64 images, and 65 are given".
std::string JoinTooLargeLine(std::size_t count);

// Why an image whose disk_size steps back, or ends inside its own header,
// is refused: "image 1's disk_size 0xFFFFFF00 steps back: ...", without a
// line end.
std::string UntoldEndLine(int image, std::int32_t diskSize);

#endif
