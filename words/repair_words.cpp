/*
 * Gives the reasons for keeping a suspect copy: WhyNotRepaired returns string literals, which the
 * caller must not free, and SharedSectorWords a new string.
 */
#include "words/repair_words.h"

const char* WhyNotRepaired(Repair repair) {
    switch (repair) {
        case Repair::kDeletedData:
            return "a deleted-data sector is not repaired";
        case Repair::kCutShort:
            return "the end of the file cuts its copy short";
        case Repair::kOtherSize:
            return "the good copy has another size";
        case Repair::kOtherKind:
            return "the good copy has another deleted mark or density";
        case Repair::kRepairs:
            break;
    }
    // Reached for kRepairs, so the result is an empty string, never null.
    return "";
}

std::string SharedSectorWords(const std::string& where) {
    return "the same bytes of BASE as " + where +
           ", whose copies hold other good data; BASE's kept";
}
