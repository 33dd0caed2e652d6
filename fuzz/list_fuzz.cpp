// Lists the input as d88ls does, as text and as JSON, and checks both: the
// JSON is one valid object on one line, and every text line is one of the
// listing's kinds, in printable ASCII.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "fuzz/json_check.h"
#include "model/disk_listing.h"
#include "words/listing_writers.h"

namespace {

// Set once before the first input; each input overwrites the file it names. CheckText also needs
// it, because listing lines may begin with the path.
std::string g_path;

// Runs one listing into an unnamed temporary file and returns its bytes. The disk must be open
// already.
std::string Listing(D88Image& disk, bool json) {
    std::FILE* stream = std::tmpfile();
    Check(stream != nullptr, "scratch stream");
    {
        OutBuffer out(stream);
        TextListingWriter text(out, true);
        JsonListingWriter object(out);
        // The cast gives both arms of the conditional the common base type, without which two
        // different writer classes would not compile.
        ListDisk(disk, g_path.c_str(), json ? static_cast<ListingWriter&>(object) : text);
        Check(out.Flush(), "listing written");
    }
    std::string all;
    // A stream that was written must be repositioned before it is read, and reading has to start
    // at the first byte.
    std::rewind(stream);
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0)
        all.append(block, got);
    std::fclose(stream);
    return all;
}

bool StartsWith(const std::string& text, std::size_t at, const char* prefix) {
    // compare clips at the end of text, so a prefix longer than what remains is simply unequal.
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// Goes line by line; an empty text has no lines and passes, but an empty line fails as it has no
// known beginning.
void CheckText(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        Check(end != std::string::npos, "text ends in a line end");
        Check(StartsWith(text, at, "image ") || StartsWith(text, at, "note: ") ||
                  StartsWith(text, at, g_path.c_str()),
              "known line");
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where it is unsigned, they fail the second.
        for (std::size_t i = at; i < end; ++i)
            Check(text[i] >= 0x20 && text[i] <= 0x7E, "printable text");
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_path = ScratchPath("list") + ".d88";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static D88Image disk;
    WriteInput(g_path, data, size);

    Check(disk.Open(g_path.c_str()), "Open of a regular file");
    CheckText(Listing(disk, false));
    std::string json = Listing(disk, true);
    Check(JsonCheck(json).IsOneLine(), "one JSON value on one line");
    disk.Open(nullptr);
    return 0;
}
