#include "words/put_words.h"

#include <cstdio>

std::string NameFaultText(const NameFault& fault) {
    if (fault.length) return "an 8.3 name has 1 to 8 characters, a dot and at most 3 more";
    return "an 8.3 name holds no '" + fault.character + "'";
}

std::string ClampedDateText(unsigned date, unsigned time) {
    char moment[32];
    std::snprintf(moment, sizeof moment, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                  (date >> 5) & 0x0Fu, date & 0x1Fu, time >> 11, (time >> 5) & 0x3Fu,
                  (time & 0x1Fu) * 2);
    return std::string("SRC's date lies outside FAT's years, 1980 to 2107; it is dated ") + moment;
}

std::string PuttingWhat(const std::string& name) {
    return "putting " + name;
}

std::string RemovingWhat(const std::vector<std::string>& names) {
    std::string what = "removing";
    for (std::size_t i = 0; i < names.size(); ++i)
        what += (i == 0 ? " " : ", ") + names[i];
    return what;
}
