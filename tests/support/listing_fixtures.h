// Small D88 files that hold, between them, every flag and note that d88ls
// shows; the text and JSON tests list the same ones.
#ifndef D88_TESTS_SUPPORT_LISTING_FIXTURES_H
#define D88_TESTS_SUPPORT_LISTING_FIXTURES_H

#include "tests/support/d88_builder.h"

// Two images: "FLAGS", write-protected with a table of 160 entries, whose
// tracks carry each sector flag, a repeated track, and table entries that
// name no track; then "LOOP", of an unknown media type and disk_size 0, which
// the index repeats up to its limit.
Bytes FlagsFile();

// One image and 100 bytes after it.
Bytes TrailingFile();

// One image whose disk_size runs past the end of the file.
Bytes PastEndFile();

#endif
