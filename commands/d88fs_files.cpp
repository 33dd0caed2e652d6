#include "commands/d88fs_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "commands/d88fs.h"
#include "filesystems/n88.h"
#include "platform/platform.h"
#include "words/disk_names.h"
#include "words/fs_words.h"
#include "words/messages.h"

namespace {

bool SameName(const std::string& a, const std::string& b, bool anyCase) {
    return anyCase ? AsciiUpper(a) == AsciiUpper(b) : a == b;
}

// Whether the user's name names entry index: its path as ls shows it, or on
// FAT any spelling of its 8.3 path in any case.
bool Names(const DiskFiles& files, std::size_t index, const std::string& name) {
    const DiskEntry& entry = files.entries[index];
    if (entry.kind == EntryKind::kDeleted || entry.kind == EntryKind::kLabel) return false;
    const bool fat = files.type == FsType::kFat12;
    if (SameName(ShownPath(files, index), name, fat)) return true;
    if (!fat) return false;
    const std::size_t slash = name.rfind('/');
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    if (!SameName(DecodeDiskName(entry.shortName), leaf, true)) return false;
    if (entry.parent < 0) return folder.empty();
    return Names(files, static_cast<std::size_t>(entry.parent), folder);
}

}  // namespace

// "1,234,567": the counts a reader reads at a glance.
std::string Grouped(std::int64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > (value < 0 ? 1 : 0); at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// The name as ls shows it and get names its file.
std::string ShownName(const DiskEntry& entry) {
    if (entry.longName) return EscapeHostName(entry.name);
    // A deleted entry's lost first byte is shown as the '?' DOS shows; no
    // file is made of it.
    if (entry.kind == EntryKind::kDeleted && !entry.name.empty())
        return "?" + DecodeDiskName(entry.name.substr(1));
    return DecodeDiskName(entry.name);
}

// The path, each folder's name shown as ls shows it.
std::string ShownPath(const DiskFiles& files, std::size_t index) {
    std::vector<std::string> names;
    for (int i = static_cast<int>(index); i >= 0;
         i = files.entries[static_cast<std::size_t>(i)].parent)
        names.push_back(ShownName(files.entries[static_cast<std::size_t>(i)]));
    std::string path;
    for (std::size_t i = names.size(); i-- > 0;)
        path += names[i] + (i > 0 ? "/" : "");
    return path;
}

std::string ProblemWords(const DiskFiles& files, const FsProblem& problem) {
    const auto name = [&](int index) {
        if (index >= 0) return ShownPath(files, static_cast<std::size_t>(index));
        return IsChainProblem(problem.kind) ? std::string() : std::string("/");
    };
    return ProblemText(problem, name(problem.entry), name(problem.other));
}

std::int64_t HeldBytes(const DiskFiles& files, const DiskEntry& entry) {
    const auto held = static_cast<std::int64_t>(entry.sectors.size()) * files.sectorSize;
    return std::min<std::int64_t>(held, entry.size);
}

// The entry a name names, or -1.
int FindEntry(const DiskFiles& files, const std::string& name) {
    std::string trimmed = name;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    for (std::size_t i = 0; i < files.entries.size(); ++i)
        if (Names(files, i, trimmed)) return static_cast<int>(i);
    return -1;
}

bool NamesRoot(const std::string& name) {
    return !name.empty() && name.find_first_not_of('/') == std::string::npos;
}

// Opens FILE and reads the file system of its image; false with the refusal
// printed when it holds none.
bool ReadFiles(Run& run, const char* file, int index, const std::string& type) {
    errno = 0;
    if (!run.disk.Open(file)) {
        PrintCannotOpen(kFsProgram, file, errno);
        return false;
    }
    // Another format's bytes read as a D88 image would be files by chance.
    if (TellOtherFormat(kFsProgram, run.disk, file)) return false;
    if (!run.disk.SelectImage(index)) {
        if (run.disk.GetReadError() != 0) {
            PrintCannotRead(kFsProgram, file, run.disk.GetReadError());
        } else {
            PrintFsMessage(kFsProgram,
                           NoImageText(ForConsole(file), index, run.disk.GetImageCount()));
        }
        return false;
    }
    bool found = false;
    if (type != "n88") found = ReadFat12(run.disk, &run.files, &run.fat);
    if (!found && type != "fat12") found = ReadN88(run.disk, &run.files);
    if (run.disk.GetReadError() != 0) {
        PrintCannotRead(kFsProgram, file, run.disk.GetReadError());
        return false;
    }
    if (!found) {
        PrintFsMessage(kFsProgram, NoFileSystemText(index, ForConsole(file)));
    }
    return found;
}

// The file's bytes as the dump holds them: its sectors read again, in file
// order, to its size; what no sector gives is zeros.
std::vector<unsigned char> FileBytes(Run& run, const DiskEntry& entry) {
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> sector(static_cast<std::size_t>(run.files.sectorSize));
    for (const RunSector& s : entry.sectors) {
        RunSector again{};
        ReadDiskSector(run.disk, s.at.track, s.at.c, s.at.h, s.at.r, s.at.n, sector.data(),
                       run.files.sectorSize, &again);
        bytes.insert(bytes.end(), sector.begin(), sector.end());
    }
    bytes.resize(static_cast<std::size_t>(HeldBytes(run.files, entry)), 0);
    return bytes;
}
