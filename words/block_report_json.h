// The block reports as JSON, for the page: what each block's cut read, in
// the words the page shows and the offsets by which it finds each sector
// in the listing.
//
//   [{"name":"PROG","outcome":"part","reason":null,"length":12288,"bytes":11776,
//     "sectors":[{"track":8,"c":4,"h":0,"r":3,"n":3,"found":true,
//                 "data_offset":54352,"bytes":1024},...]},...]
//
// outcome is "full", "part" or "none"; reason, for "none", is "first_missing"
// or "first_short"; bytes counts the block's own bytes that the disk gave to
// its file (0 when it is not cut).
// The sectors are those the read reached, the one where it broke off last.
#ifndef D88_TOOL_BLOCK_REPORT_JSON_H
#define D88_TOOL_BLOCK_REPORT_JSON_H

#include "model/block_report.h"
#include "words/out_buffer.h"

void WriteBlockReportsJson(OutBuffer& out, const BlockReport* reports, int count);

#endif
