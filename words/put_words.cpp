/*
 * Builds the sentences put and rm show, each returned as a new string with no newline and nothing
 * printed. Names, paths and reasons go in exactly as given, so the caller must already have them
 * in the form the console shows. NoNameText takes its reason from NameFaultText; the others stand
 * alone.
 */
#include "words/put_words.h"

#include <cstdio>
#include <string>

std::string NameFaultText(const NameFault& fault) {
    // A length fault is told first; the character is read only when length is false.
    if (fault.length) return "an 8.3 name has 1 to 8 characters, a dot and at most 3 more";
    return "an 8.3 name holds no '" + fault.character + "'";
}

std::string ClampedDateText(unsigned date, unsigned time) {
    char moment[32];
    // The date packs years since 1980 above four bits of month and five of day; the time packs
    // hours, six bits of minutes and five of two-second steps. Date 0xFF9F gives 127, 12, 31, so
    // 2107-12-31; time 0xBF7D gives 23, 59, 29, so 23:59:58.
    std::snprintf(moment, sizeof moment, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                  (date >> 5) & 0x0Fu, date & 0x1Fu, time >> 11, (time >> 5) & 0x3Fu,
                  (time & 0x1Fu) * 2);
    return std::string("SRC's date lies outside FAT's years, 1980 to 2107; it is dated ") + moment;
}

std::string PuttingWhat(const std::string& name) {
    return "putting " + name;
}

std::string RemovingWhat(const std::vector<std::string>& names) {
    // The first name follows a space, later ones a comma; an empty list leaves the bare word.
    std::string what = "removing";
    for (std::size_t i = 0; i < names.size(); ++i)
        what += (i == 0 ? " " : ", ") + names[i];
    return what;
}

std::string NotGoodToWriteText(const SectorAddress& at) {
    return "sector " + std::to_string(at.c) + "," + std::to_string(at.h) + "," +
           std::to_string(at.r) + "," + std::to_string(at.n) + " of track " +
           std::to_string(at.track) +
           ", which the change writes, is no good copy; nothing is "
           "written";
}

std::string Fat12OnlyText(int image, const std::string& file) {
    return "put and rm write FAT12 only; image " + std::to_string(image) + " of " + file +
           " is N88-DISK BASIC";
}

std::string HasProblemText(int image, const std::string& file, const std::string& problem) {
    return "image " + std::to_string(image) + " of " + file +
           " has a problem, so nothing is written: " + problem;
}

std::string OutIsSrcText(const std::string& path) {
    return path + " is SRC: OUT must be another file; nothing is written";
}

std::string NoNameText(const std::string& name, const NameFault& fault) {
    return name + " is no name put can write: " + NameFaultText(fault);
}

std::string NoRoomText(const std::string& name, int image, const std::string& needed,
                       const std::string& free) {
    // Both sizes arrive as text, so any grouping of digits, as in "3,000", is the caller's.
    return "no room for " + name + " on image " + std::to_string(image) + ": " + needed +
           " bytes needed, " + free + " free";
}

std::string NoEntryText(const std::string& name, int image, bool folderHasName) {
    // The flag only picks the reason: a folder holding the name, or a full root folder.
    return "no room for " + name + " on image " + std::to_string(image) + ": " +
           (folderHasName ? "a folder has that name" : "the root folder has no free entry");
}

std::string NoFileToRemoveText(int image, const std::string& file, const std::string& name) {
    return "image " + std::to_string(image) + " of " + file + " has no file " + name +
           "; nothing is written";
}

std::string IsFolderText(const std::string& name) {
    return name + " is a folder; rm removes files; nothing is written";
}

std::string PuttingLine(const std::string& name) {
    return "putting ... " + name;
}

std::string RemovingLine(const std::string& name) {
    return "removing ... " + name;
}
