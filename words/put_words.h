// The words of d88fs put for what it refuses or changes of what it is given:
// a name no 8.3 name can be, a date FAT cannot hold.
#ifndef D88_WORDS_PUT_WORDS_H
#define D88_WORDS_PUT_WORDS_H

#include <string>
#include <vector>

#include "filesystems/fat12_edit.h"

// "an 8.3 name holds no ' '", "an 8.3 name has 1 to 8 characters, ...".
std::string NameFaultText(const NameFault& fault);

// put's warning for a date outside FAT's years, the date and time it took
// instead (FAT's packed fields): "SRC's date lies outside FAT's years, 1980
// to 2107; it is dated 2107-12-31 23:59:58".
std::string ClampedDateText(unsigned date, unsigned time);

// What a put or an rm does, as its refusal names it: "putting NAME",
// "removing A, B".
std::string PuttingWhat(const std::string& name);
std::string RemovingWhat(const std::vector<std::string>& names);

#endif
