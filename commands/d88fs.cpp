// d88fs ls|get|cat|put|rm: the files of a FAT12 or N88-DISK BASIC disk
// image, read through the reader's walks, each with the verdict of every
// sector it lies on; put and rm write a copy of the D88 file as d88put does.
#include "commands/d88fs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "commands/d88fs_files.h"
#include "commands/d88fs_write.h"
#include "commands/options.h"
#include "disk/d88_image.h"
#include "files/file_open.h"
#include "files/file_replace.h"
#include "filesystems/fat12.h"
#include "filesystems/n88.h"
#include "model/disk_listing.h"
#include "platform/platform.h"
#include "words/disk_names.h"
#include "words/fs_words.h"
#include "words/listing_writers.h"
#include "words/messages.h"
#include "words/out_buffer.h"

namespace {

// What --help says before and after the sub-commands' usage lines.
const char kHelpIntro[] =
    "Lists, gets, puts back and removes the files of a FAT12 or N88-DISK BASIC\n"
    "file system on image N of a D88 file. A file that lies on a sector that is\n"
    "no good copy is named, with the sector, and still read in full.\n"
    "\n";
const char kHelpOptions[] =
    "\n"
    "  -i N       the image, from 0 (default 0)\n"
    "  -t TYPE    fat12, n88 or auto (default): FAT12 when the boot sector's\n"
    "             parameters or the FAT's media byte fit the image, else N88\n"
    "             when the system track's FAT reserves that track\n"
    "  -R         ls every folder below FOLDER too\n"
    "  -a         ls deleted entries, hidden and system files, the label too\n"
    "  -l         ls attributes, first cluster and cluster count too\n"
    "  --json     ls as JSON Lines\n"
    "  -C DIR     where get writes (default: the current folder)\n"
    "  -o OUT     the file put and rm write; it may be FILE itself\n"
    "  --dry-run  say what would be done, write nothing\n"
    "  --help     this text\n"
    "  --version  the version\n";

// Bits of a FAT directory entry's attribute byte, tested by Hidden.
constexpr unsigned kAttrHidden = 0x02;
constexpr unsigned kAttrSystem = 0x04;

// The sub-commands, their operands and what their usage lines show after
// "d88fs NAME".
struct Command {
    // At most four characters: HelpText pads the name with 4 - strlen spaces, and a longer one
    // would wrap that unsigned count to a huge value. The first letter counts too, since
    // ParseOptions takes a name beginning with 'p' or 'r' for a command that writes.
    const char* name;
    const char* usage;
    // Both limits count FILE itself, so ls with 1 to 2 takes FILE and perhaps a folder.
    int minOperands;
    int maxOperands;  // -1: any number
};
// A new row also needs its branch in RunD88fs, which dispatches on the name.
constexpr Command kCommands[] = {
    {"ls", "[-i N] [-t TYPE] [-R] [-a] [-l] [--json] FILE [FOLDER]", 1, 2},
    {"get", "[-i N] [-t TYPE] [-C DIR] FILE [NAME...]", 1, -1},
    {"cat", "[-i N] [-t TYPE] FILE NAME", 2, 2},
    {"put", "[-i N] [-t TYPE] [--dry-run] -o OUT FILE SRC [NAME]", 2, 3},
    {"rm", "[-i N] [-t TYPE] [--dry-run] -o OUT FILE NAME...", 2, -1},
};

// --help's text: every sub-command's usage line between the intro and the
// options.
std::string HelpText() {
    std::string text = kHelpIntro;
    for (const Command& command : kCommands) {
        // The padding lines up the usage texts: "ls" is followed by two spaces, "get" by one.
        text += std::string("  d88fs ") + command.name +
                std::string(4 - std::strlen(command.name), ' ') + command.usage + "\n";
    }
    return text + kHelpOptions;
}

// The text fields point at literals or at argv's strings and own nothing, so argv must outlive
// this. The image and type are kept as typed for the messages; imageIndex is valid only once
// ParseOptions has returned kRunCommand.
struct Options {
    const Command* command = nullptr;
    const char* image = "0";
    const char* type = "auto";
    const char* dir = ".";
    const char* out = nullptr;
    bool recursive = false;
    bool all = false;
    bool longForm = false;
    bool json = false;
    bool dryRun = false;
    int imageIndex = 0;
    const char* file = nullptr;
    std::vector<const char*> operands;  // after FILE
};

// Takes a whole decimal number from 0 to kMaxImages - 1 and leaves *index alone on failure. An
// empty text fails because strtol moves nowhere, "1x" because text is left over, and a number too
// big for a long through errno, which is cleared first because strtol never resets it.
bool ParseImage(const char* text, int* index) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 0 || value >= kMaxImages) return false;
    *index = static_cast<int>(value);
    return true;
}

// Returns kRunCommand when the command line is sound, else the exit code.
int ParseOptions(int argc, char* argv[], Options* options) {
    // Kept in a local because both CommandLine records below hold only its c_str() pointer.
    const std::string help = HelpText();
    const CommandLine top = {
        kFsProgram, "ls|get|cat|put|rm [OPTION...] FILE ...", help.c_str(), 1, nullptr, 0};
    int first = 0;
    // With no sub-command in first place only the program's own options can apply, such as --help.
    // If ParseCommandLine finds nothing that ends the run, there is still no command to carry out,
    // so that is a usage error.
    if (argc < 2 || argv[1][0] == '-') {
        const int early = ParseCommandLine(top, argc, argv, &first);
        return early != kRunCommand ? early : UsageError(top, argc, argv);
    }
    for (const Command& command : kCommands)
        if (std::strcmp(argv[1], command.name) == 0) options->command = &command;
    if (options->command == nullptr) {
        PrintFsMessage(kFsProgram, UnknownCommandText(ForConsole(argv[1])));
        return UsageError(top, argc, argv);
    }
    // Each row fills either a text pointer or a flag, the other being null. The same table serves
    // every sub-command, and the count given with it below must equal its number of rows.
    const Option known[] = {
        {"-i", &options->image, nullptr},        {"-t", &options->type, nullptr},
        {"-C", &options->dir, nullptr},          {"-o", &options->out, nullptr},
        {"-R", nullptr, &options->recursive},    {"-a", nullptr, &options->all},
        {"-l", nullptr, &options->longForm},     {"--json", nullptr, &options->json},
        {"--dry-run", nullptr, &options->dryRun}};
    // The sub-command's line is read as a program's own: its name stands in
    // for the path the usage line shows after the program's.
    std::vector<char*> args(argv, argv + argc);
    // The command line is rebuilt without the sub-command as a separate word: {d88fs, get, -C,
    // out, a.d88} becomes {"d88fs get", -C, out, a.d88}, so parsing starts at the first real
    // option.
    const std::string path = ProgramPath(argc, argv, kFsProgram) + " " + options->command->name;
    std::vector<char> pathText(path.begin(), path.end());
    // args holds plain char pointers, so the path needs a writable, terminated buffer, and that
    // buffer must live as long as args is used.
    pathText.push_back('\0');
    args.erase(args.begin());
    args[0] = pathText.data();
    const int count = static_cast<int>(args.size());
    const CommandLine line = {kFsProgram, options->command->usage, help.c_str(), 1, known, 9};
    const int early = ParseCommandLine(line, count, args.data(), &first);
    if (early != kRunCommand) return early;
    // FILE is counted here: for "get a.d88 X" args has three elements, first is 1, and the result
    // is 2.
    const int operands = count - first;
    const Command& command = *options->command;
    const bool writes = command.name[0] == 'p' || command.name[0] == 'r';
    // A missing -o is refused for put and rm even with --dry-run, so RunD88fs never hands them a
    // null OUT.
    if (operands < command.minOperands ||
        (command.maxOperands >= 0 && operands > command.maxOperands) ||
        (writes && options->out == nullptr))
        return UsageError(line, count, args.data());
    if (!ParseImage(options->image, &options->imageIndex)) {
        PrintFsMessage(kFsProgram, BadImageText(kMaxImages - 1, ForConsole(options->image)));
        return UsageError(line, count, args.data());
    }
    // Once this check has passed, ReadFiles need only compare with "n88" and "fat12"; what is
    // neither is auto.
    const std::string type = options->type;
    if (type != "auto" && type != "fat12" && type != "n88") {
        PrintFsMessage(kFsProgram, BadTypeText(ForConsole(options->type)));
        return UsageError(line, count, args.data());
    }
    options->file = args[static_cast<std::size_t>(first)];
    // These pointers lead to argv's own strings, so they stay good after args is gone. Only
    // args[0] points into a local buffer.
    for (int i = first + 1; i < count; ++i)
        options->operands.push_back(args[static_cast<std::size_t>(i)]);
    return kRunCommand;
}

// "1995-04-01 12:34", or blanks for a date no clock gives.
std::string DateText(const DiskEntry& entry, bool iso) {
    // A FAT date packs the day in bits 0-4, the month in bits 5-8 and the years since 1980 above
    // them; the time packs two-second steps, minutes and hours. 0x1E81 gives day 1, month 4 and 15
    // years, so 1995-04-01, and 0x6440 gives 12:34:00.
    const unsigned day = entry.date & 0x1F;
    const unsigned month = (entry.date >> 5) & 0x0F;
    const unsigned year = 1980 + (entry.date >> 9);
    const unsigned hour = entry.time >> 11;
    const unsigned minute = (entry.time >> 5) & 0x3F;
    const unsigned second = (entry.time & 0x1F) * 2;
    // The bit fields can hold more than a clock shows, for instance 31 two-second steps, which
    // make 62. The sixteen blanks are as wide as "1995-04-01 12:34" and keep the columns after
    // them in place; the empty string of the ISO form becomes null in JsonEntry.
    if (day == 0 || month == 0 || month > 12 || hour > 23 || minute > 59 || second > 59)
        return iso ? std::string() : std::string(16, ' ');
    char text[32];
    // The short form has no place for the seconds; printf ignores arguments left over.
    std::snprintf(text, sizeof text,
                  iso ? "%04u-%02u-%02uT%02u:%02u:%02u" : "%04u-%02u-%02u %02u:%02u", year, month,
                  day, hour, minute, second);
    return text;
}

// The ASCII case leaves the switch for the last return, so a value outside the enumeration also
// gets a name and the function always returns one.
const char* N88TypeName(N88Type type) {
    switch (type) {
        case N88Type::kBasic:
            return "BASIC";
        case N88Type::kMachine:
            return "machine code";
        case N88Type::kAscii:
            break;
    }
    return "ASCII";
}

// Decides what ls leaves out without -a; get does not ask it and fetches hidden files too.
bool Hidden(const DiskEntry& entry) {
    return entry.kind == EntryKind::kDeleted || entry.kind == EntryKind::kLabel ||
           (entry.attributes & (kAttrHidden | kAttrSystem)) != 0;
}

// N88 attributes are shown as a hex byte. On FAT each of the six low bits has its own place, a
// dash when clear: 0x21 sets bits 0 and 5 and gives "R----A".
std::string AttributeLetters(const DiskFiles& files, const DiskEntry& entry) {
    if (files.type == FsType::kN88) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02X", entry.attributes);
        return text;
    }
    std::string letters = "------";
    const char kLetters[] = "RHSVDA";
    for (int bit = 0; bit < 6; ++bit) {
        if ((entry.attributes & (1u << bit)) != 0)
            letters[static_cast<std::size_t>(bit)] = kLetters[bit];
    }
    return letters;
}

// Builds one text line of ls in run.out. The path comes with the listed folder's prefix already
// taken off by RunLs.
void ListLine(Run& run, const Options& options, const std::string& path, const DiskEntry& entry) {
    OutBuffer& out = run.out;
    std::string line = path;
    // Thirteen columns hold an 8.3 name of twelve characters and a space. A longer path is kept
    // whole and pushes the rest of its line to the right.
    if (line.size() < 13) line.resize(13, ' ');
    char field[64];
    if (run.files.type == FsType::kN88) {
        std::string type = N88TypeName(entry.type);
        // Only machine code shows a load address: "machine code 0x8000" is 19 characters and still
        // fits the 20-column type field below.
        if (entry.type == N88Type::kMachine) {
            std::snprintf(field, sizeof field, " 0x%04X", entry.load);
            type += field;
        }
        // Replaces the type and any load address, so a killed entry shows neither.
        if (entry.kind == EntryKind::kDeleted) type = "killed";
        std::snprintf(field, sizeof field, "%-20s%11s", type.c_str(), Grouped(entry.size).c_str());
        line += field;
    } else {
        // Folders and labels show a word where files and deleted entries show a size.
        const std::string size = entry.kind == EntryKind::kDirectory ? "<DIR>"
                                 : entry.kind == EntryKind::kLabel   ? "<LABEL>"
                                                                     : Grouped(entry.size);
        std::snprintf(field, sizeof field, "%11s  ", size.c_str());
        line += field + DateText(entry, false);
        if (entry.kind == EntryKind::kDeleted) line += "  deleted";
    }
    if (options.longForm) {
        std::snprintf(field, sizeof field, "  %s %5d %5d",
                      AttributeLetters(run.files, entry).c_str(), entry.firstCluster,
                      static_cast<int>(entry.clusters.size()));
        line += field;
    }
    if (entry.state != FileState::kOk) line += std::string("  ") + FileStateName(entry.state);
    out.Text(line.c_str());
    out.Char('\n');
}

// Writes an array of the same sentences the text listing uses; no problems give [].
void JsonProblems(Run& run, const std::vector<FsProblem>& problems) {
    OutBuffer& out = run.out;
    out.Char('[');
    for (std::size_t i = 0; i < problems.size(); ++i) {
        if (i > 0) out.Char(',');
        WriteJsonString(out, ProblemWords(run.files, problems[i]).c_str());
    }
    out.Char(']');
}

const char* KindName(EntryKind kind) {
    switch (kind) {
        case EntryKind::kDirectory:
            return "directory";
        case EntryKind::kLabel:
            return "label";
        case EntryKind::kDeleted:
            return "deleted";
        case EntryKind::kFile:
            break;
    }
    return "file";
}

// Writes the image's own record, the first line of ls --json, ahead of the entries. It carries the
// totals and problems that the text listing puts at its end.
void JsonFacts(Run& run) {
    const DiskFiles& f = run.files;
    OutBuffer& out = run.out;
    out.Text(f.type == FsType::kFat12 ? "{\"filesystem\":\"fat12\"" : "{\"filesystem\":\"n88\"");
    out.Text(",\"image\":");
    out.Int(f.image);
    out.Text(",\"cluster_size\":");
    out.Int(f.clusterSize);
    out.Text(",\"clusters\":");
    out.Int(f.clusters);
    out.Text(",\"free_bytes\":");
    out.Int(f.freeBytes);
    out.Text(",\"fat_copy\":");
    out.Int(f.fatCopy);
    out.Text(",\"problems\":");
    JsonProblems(run, AllProblems(f));
    out.Text("}\n");
}

// Writes one entry as one line with the same keys for both file systems. What a file system lacks
// is null: the date on N88, the type and load address on FAT.
void JsonEntry(Run& run, const std::string& path, const DiskEntry& entry) {
    OutBuffer& out = run.out;
    const bool n88 = run.files.type == FsType::kN88;
    out.Text("{\"path\":");
    WriteJsonString(out, path.c_str());
    out.Text(",\"name\":");
    WriteJsonString(out, ShownName(entry).c_str());
    // The name's bytes as stored on the disk, in hex, beside the decoded name above.
    out.Text(",\"name_raw\":\"");
    for (unsigned char byte : entry.rawName)
        out.Hex2(byte);
    out.Text("\",\"kind\":\"");
    out.Text(KindName(entry.kind));
    out.Text("\",\"size\":");
    out.Int(entry.size);
    out.Text(",\"attributes\":");
    out.Int(entry.attributes);
    const std::string date = n88 ? std::string() : DateText(entry, true);
    out.Text(",\"date\":");
    if (date.empty()) out.Text("null");
    if (!date.empty()) WriteJsonString(out, date.c_str());
    out.Text(",\"type\":");
    if (n88) {
        WriteJsonString(out, entry.type == N88Type::kBasic     ? "basic"
                             : entry.type == N88Type::kMachine ? "machine"
                                                               : "ascii");
    }
    if (!n88) out.Text("null");
    out.Text(",\"load\":");
    // A machine code file that has no sectors gets null too, not an address.
    if (n88 && entry.type == N88Type::kMachine && !entry.sectors.empty()) {
        out.Int(entry.load);
    } else {
        out.Text("null");
    }
    out.Text(",\"first_cluster\":");
    out.Int(entry.firstCluster);
    out.Text(",\"clusters\":");
    out.Int(static_cast<std::int64_t>(entry.clusters.size()));
    out.Text(",\"sectors\":[");
    // One object for each sector in the order of entry.sectors, which is the order FileBytes reads
    // them in. A sector that was not found has no header to take values from, so its offset is
    // null and its state "missing".
    for (std::size_t i = 0; i < entry.sectors.size(); ++i) {
        const RunSector& s = entry.sectors[i];
        out.Text(i > 0 ? ",{\"track\":" : "{\"track\":");
        out.Int(s.at.track);
        out.Text(",\"c\":");
        out.Int(s.at.c);
        out.Text(",\"h\":");
        out.Int(s.at.h);
        out.Text(",\"r\":");
        out.Int(s.at.r);
        out.Text(",\"n\":");
        out.Int(s.at.n);
        out.Text(",\"data_offset\":");
        if (s.found) out.Int(s.header.dataOffset);
        if (!s.found) out.Text("null");
        out.Text(",\"state\":\"");
        out.Text(s.found ? StateName(s.header.verdict.state) : "missing");
        out.Text("\"}");
    }
    out.Text("],\"state\":\"");
    out.Text(FileStateName(entry.state));
    out.Text("\",\"problems\":");
    JsonProblems(run, entry.problems);
    out.Text("}\n");
}

// Lists one folder, or the root when folder stays -1. The name is checked before anything is
// written, so a refusal leaves no half listing or JSON record behind.
int RunLs(Run& run, const Options& options) {
    int folder = -1;
    // "/" must be caught before FindEntry, which strips trailing slashes and would be left looking
    // for an empty name.
    if (!options.operands.empty() && !NamesRoot(options.operands[0])) {
        folder = FindEntry(run.files, options.operands[0]);
        if (folder < 0 ||
            run.files.entries[static_cast<std::size_t>(folder)].kind != EntryKind::kDirectory) {
            PrintFsMessage(kFsProgram, NoFolderText(options.imageIndex, ForConsole(options.file),
                                                    ForConsole(options.operands[0])));
            return 1;
        }
    }
    if (options.json) JsonFacts(run);
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    // Text lines are shown relative to the listed folder: with base "SUB/", "SUB/DEEP/A.TXT"
    // prints as "DEEP/A.TXT". JSON lines keep the full path.
    const std::string base =
        folder < 0 ? std::string() : ShownPath(run.files, static_cast<std::size_t>(folder)) + "/";
    for (std::size_t i : EntriesBelow(run.files, folder, options.recursive)) {
        const DiskEntry& entry = run.files.entries[i];
        // An entry skipped here is missing from the totals as well.
        if (!options.all && Hidden(entry)) continue;
        const std::string path = ShownPath(run.files, i);
        if (options.json) {
            JsonEntry(run, path, entry);
        } else {
            ListLine(run, options, path.substr(base.size()), entry);
        }
        // Folders, labels and deleted entries are listed but not counted, so -a adds only hidden
        // and system files to the totals.
        if (entry.kind == EntryKind::kFile) {
            ++files;
            bytes += entry.size;
        }
    }
    // JSON readers already have the free space and problems from JsonFacts. Problems are only
    // reported here; they do not change the exit code.
    if (!options.json) {
        const std::string summary = Grouped(files) + (files == 1 ? " file, " : " files, ") +
                                    Grouped(bytes) + " bytes; " + Grouped(run.files.freeBytes) +
                                    " bytes free\n";
        run.out.Text(summary.c_str());
        for (const FsProblem& problem : AllProblems(run.files)) {
            const std::string line = ProblemLine(ProblemWords(run.files, problem));
            run.out.Text(line.c_str());
        }
    }
    return 0;
}

// The warnings that a file's bytes may not be what the disk held: each
// suspect sector in d88cut's words, a missing or short one, a broken chain.
void WarnOfFile(const Run& run, const std::string& path, const DiskEntry& entry) {
    for (const RunSector& sector : entry.sectors) {
        const SectorAddress& at = sector.at;
        const int size = SizeOfCode(at.n);
        // Without a sector there is no verdict to report and no length to compare, so the other
        // checks are passed over.
        if (!sector.found) {
            PrintFsWarning(kFsProgram, path, MissingSectorText(at));
            continue;
        }
        WarnOfSector(kFsProgram, path.c_str(), at.track, sector.header, sector.copies);
        // Separate from the verdict above, so one sector can draw both warnings.
        if (sector.bytes < size) {
            PrintFsWarning(kFsProgram, path, ShortSectorText(at, sector.bytes, size));
        }
    }
    for (const FsProblem& problem : entry.problems) {
        PrintFsWarning(kFsProgram, path, ProblemWords(run.files, problem));
    }
    // HeldBytes caps the sectors' total at the file's size. Three sectors of 1,024 bytes hold
    // 3,072 of a 4,000-byte file, and FileBytes returns just those 3,072, so the reader is told
    // that the end is lacking.
    const std::int64_t held = HeldBytes(run.files, entry);
    if (held < entry.size) {
        PrintFsWarning(kFsProgram, path, ShortChainText(Grouped(held), Grouped(entry.size)));
    }
}

// Replies false once the reason has been printed. A file that fails midway is left as it is.
bool WriteHostFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = OpenFileForWriting(path.c_str());
    if (file == nullptr) {
        PrintFsMessage(kFsProgram, CannotCreateText(ForConsole(path.c_str()),
                                                    ErrorText(errno, "unknown error")));
        return false;
    }
    // An empty file is still created by the open above, but fwrite is not called, as the data
    // pointer of an empty vector may be null.
    bool failed =
        !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size();
    // Saved at once because fclose may change errno.
    int error = errno;
    // The last buffered bytes go out in fclose, so a full disk may show only here. An earlier
    // write error keeps its own cause.
    if (std::fclose(file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (failed) {
        PrintFsMessage(kFsProgram,
                       CannotWriteText(ForConsole(path.c_str()), ErrorText(error, "write failed")));
    }
    return !failed;
}

// Makes dir and the folders of path below it, as needed.
bool MakeFolders(const std::string& dir, const std::string& path) {
    // The leading slash makes the loop's first turn, at position 0, yield dir itself. For dir
    // "out" and path "SUB/A.TXT" it makes "out", then "out/SUB"; the last part, the file's name,
    // is never made a folder. An empty path makes dir alone.
    const std::string whole = path.empty() ? std::string() : "/" + path;
    for (std::size_t slash = 0; slash != std::string::npos; slash = whole.find('/', slash + 1)) {
        const std::string folder = dir + whole.substr(0, slash);
        // A folder that is already there is no failure, as files of one folder each come through
        // here.
        if (MakeFolder(folder.c_str()) || errno == EEXIST) continue;
        PrintFsMessage(kFsProgram, CannotCreateText(ForConsole(folder.c_str()),
                                                    ErrorText(errno, "unknown error")));
        return false;
    }
    return true;
}

// The files to get: every file, or those the names name and the files below
// the folders they name. False, having said so, for a name that names none.
bool ChosenFiles(const Run& run, const Options& options, std::vector<std::size_t>* chosen) {
    bool all = true;
    std::vector<std::size_t> picked;
    // With no names given, the whole tree is taken from the root.
    if (options.operands.empty()) picked = EntriesBelow(run.files, -1, true);
    for (const char* name : options.operands) {
        const int index = FindEntry(run.files, name);
        if (index < 0) {
            PrintFsMessage(kFsProgram, NoFileText(options.imageIndex, ForConsole(options.file),
                                                  ForConsole(name)));
            all = false;
            // The other names are still fetched; the false result only makes RunGet end with 1.
            continue;
        }
        picked.push_back(static_cast<std::size_t>(index));
        // A file named by itself and also through its folder is picked twice and written twice.
        if (run.files.entries[static_cast<std::size_t>(index)].kind == EntryKind::kDirectory) {
            const std::vector<std::size_t> below = EntriesBelow(run.files, index, true);
            picked.insert(picked.end(), below.begin(), below.end());
        }
    }
    // Drops the folders themselves, along with labels and deleted entries, so just files reach
    // RunGet.
    std::copy_if(picked.begin(), picked.end(), std::back_inserter(*chosen),
                 [&](std::size_t i) { return run.files.entries[i].kind == EntryKind::kFile; });
    return all;
}

// Fetches each chosen file in turn. A name not found or a file that cannot be written sets the
// exit code to 1 and the rest go on; a failure of stdout or of reading the dump ends the run.
int RunGet(Run& run, const Options& options) {
    std::vector<std::size_t> chosen;
    int status = ChosenFiles(run, options, &chosen) ? 0 : 1;
    // The target folder is made only when there is something to put in it, so a mistyped name
    // leaves no empty folder.
    if (!chosen.empty() && !MakeFolders(options.dir, "")) return 1;
    for (std::size_t i : chosen) {
        const DiskEntry& entry = run.files.entries[i];
        const std::string path = ShownPath(run.files, i);
        std::printf("%s\n", GettingLine(path).c_str());
        // Flushed for each file so that its line has left stdout before its warnings are printed.
        if (std::fflush(stdout) != 0) {
            PrintStdoutFailure(kFsProgram);
            return 1;
        }
        WarnOfFile(run, path, entry);
        const std::vector<unsigned char> bytes = FileBytes(run, entry);
        // FileBytes does not report failure itself, so the reader is asked before the bytes are
        // written; otherwise a failed read would end up in the host file as if it were data.
        if (run.disk.GetReadError() != 0) {
            PrintCannotRead(kFsProgram, options.file, run.disk.GetReadError());
            return 1;
        }
        if (!MakeFolders(options.dir, path) ||
            !WriteHostFile(std::string(options.dir) + "/" + path, bytes))
            status = 1;
    }
    return status;
}

// Sends a single file to stdout; a folder, or a name that names nothing, is refused.
int RunCat(Run& run, const Options& options) {
    const int index = FindEntry(run.files, options.operands[0]);
    if (index < 0 || run.files.entries[static_cast<std::size_t>(index)].kind != EntryKind::kFile) {
        PrintFsMessage(kFsProgram, NoFileText(options.imageIndex, ForConsole(options.file),
                                              ForConsole(options.operands[0])));
        return 1;
    }
    const DiskEntry& entry = run.files.entries[static_cast<std::size_t>(index)];
    WarnOfFile(run, ShownPath(run.files, static_cast<std::size_t>(index)), entry);
    const std::vector<unsigned char> bytes = FileBytes(run, entry);
    // Checked before the first byte goes out, so a failed read gives no partial output.
    if (run.disk.GetReadError() != 0) {
        PrintCannotRead(kFsProgram, options.file, run.disk.GetReadError());
        return 1;
    }
    // In text mode some platforms turn each line feed into two bytes, which would change the
    // file's contents.
    SetBinaryOutput();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        PrintStdoutFailure(kFsProgram);
        return 1;
    }
    return 0;
}

}  // namespace

// The extern declaration in the header gives this const external linkage; without it the name
// would be private to this file and the other commands' sources could not link to it.
const char kFsProgram[] = "d88fs";

// Parses the command line, then hands put and rm to their own functions or opens the image and
// runs ls, get or cat on it.
int RunD88fs(int argc, char* argv[]) {
    Options options;
    const int early = ParseOptions(argc, argv, &options);
    if (early != kRunCommand) return early;
    const auto run = std::unique_ptr<Run>(new Run);
    const std::string name = options.command->name;
    // These two take the paths and options as they are and return their own exit codes, so they
    // leave before ReadFiles and the stdout check below.
    if (name == "put" || name == "rm") {
        FsWrite write{options.file, options.out,    options.imageIndex,
                      options.type, options.dryRun, options.operands};
        return name == "put" ? RunFsPut(write) : RunFsRemove(write);
    }
    if (!ReadFiles(*run, options.file, options.imageIndex, options.type)) return 1;
    int status = 0;
    // Exactly one of these three runs, since ParseOptions admits only names from kCommands and put
    // and rm have returned.
    if (name == "ls") status = RunLs(*run, options);
    if (name == "get") status = RunGet(*run, options);
    if (name == "cat") status = RunCat(*run, options);
    run->disk.Open(nullptr);
    // Output is buffered, so a full disk or closed pipe may come to light only now, and it turns a
    // finished run into exit code 1. The listing's buffer goes first, because fflush can push out
    // only what has reached stdout; ferror catches a write that failed earlier.
    if (!run->out.Flush() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        PrintStdoutFailure(kFsProgram);
        return 1;
    }
    return status;
}
