// Writes the listing fixtures into a folder, for tests written in other
// languages: flags.d88, trailing.d88 and past-end.d88.
//
//   write_listing_fixtures FOLDER
#include <cstdio>
#include <string>

#include "tests/support/files.h"
#include "tests/support/listing_fixtures.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: write_listing_fixtures FOLDER\n");
        return 1;
    }
    const std::string dir = argv[1];
    WriteFile(dir + "/flags.d88", FlagsFile());
    WriteFile(dir + "/trailing.d88", TrailingFile());
    WriteFile(dir + "/past-end.d88", PastEndFile());
    return 0;
}
