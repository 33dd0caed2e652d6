// Builds D88 images from models: every header field as the model holds it,
// the tracks in track order, each sector's data right after its header.
#ifndef D88_FORMATS_D88_WRITER_H
#define D88_FORMATS_D88_WRITER_H

#include <vector>

#include "formats/disk_model.h"

// Appends model as one D88 image to out: offsets, disk_size and the track
// table computed from what it holds.
void AppendD88Image(const DiskModel& model, std::vector<unsigned char>* out);

#endif
