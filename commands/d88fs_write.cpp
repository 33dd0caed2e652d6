#include "commands/d88fs_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "commands/d88fs.h"
#include "commands/d88fs_files.h"
#include "files/file_open.h"
#include "files/file_replace.h"
#include "files/patched_copy.h"
#include "filesystems/fat12_edit.h"
#include "model/copy_guard.h"
#include "platform/platform.h"
#include "words/copy_messages.h"
#include "words/fs_words.h"
#include "words/messages.h"
#include "words/put_words.h"

namespace {

constexpr int kDosEpochYear = 1980;
constexpr int kDosLastYear = 2107;

// What a change must find again in the copy it wrote.
struct Expected {
    std::string name;  // as the user gave it
    bool present;      // put: there with bytes; rm: gone
    const std::vector<unsigned char>* bytes;
};

struct Change {
    Run run;
    SectorEdits edits;
    std::vector<FilePatch> patches;
    std::vector<PlannedSector> planned;
    DiskWalks walks;
    std::vector<std::string> lines;  // what is said before it is done
    std::string what;                // "putting NAME", for a refusal
    std::vector<Expected> expected;
    std::vector<unsigned char> source;  // put's SRC, no more of it than the disk could hold
    std::int64_t sourceSize = 0;        // all of it
    FileFacts target{};                 // the file OUT names, as BeginCopy found it
    Run check;                          // the copy, read back
};

struct CheckContext {
    Change* change;
    const FsWrite* write;
};

// The copy, read as d88fs reads a disk, holds each file put and none removed.
bool ReadsBackAsPlanned(const char* path, void* context, ReadErrors* errors) {
    auto* check = static_cast<CheckContext*>(context);
    Run& run = check->change->check;
    errno = 0;
    if (!run.disk.Open(path)) {
        errors->copy = errno != 0 ? errno : EIO;
        return false;
    }
    bool same =
        run.disk.SelectImage(check->write->image) && ReadFat12(run.disk, &run.files, &run.fat);
    for (const Expected& expected : check->change->expected) {
        if (!same) break;
        const int index = FindEntry(run.files, expected.name);
        same = expected.present
                   ? index >= 0 &&
                         FileBytes(run, run.files.entries[static_cast<std::size_t>(index)]) ==
                             *expected.bytes
                   : index < 0;
    }
    errors->copy = run.disk.GetReadError();
    run.disk.Open(nullptr);
    return same && errors->copy == 0;
}

// The patches of the plan: each edited sector's data where the walk found it.
// False, having said so, when one is no good copy to write over.
bool MakePatches(Change& c) {
    const FatVolume& volume = c.run.fat;
    for (const auto& edit : c.edits) {
        const SectorAddress at = FatSectorAddress(volume, c.run.disk.GetMediaType(), edit.first);
        std::vector<unsigned char> bytes(edit.second.size());
        RunSector record{};
        ReadFatSector(c.run.disk, volume, edit.first, bytes.data(), &record);
        if (!IsGoodSector(record)) {
            PrintFsMessage(kFsProgram, NotGoodToWriteText(at));
            return false;
        }
        c.patches.push_back(FilePatch{record.header.dataOffset, edit.second.data(),
                                      static_cast<int>(edit.second.size())});
        c.planned.push_back(
            PlannedSector{record.header.dataOffset, static_cast<int>(edit.second.size())});
    }
    return true;
}

// Whether the tables may be written: FAT12, without problems.
bool MayChange(const Change& c, const FsWrite& write) {
    if (c.run.files.type != FsType::kFat12) {
        PrintFsMessage(kFsProgram, Fat12OnlyText(write.image, ForConsole(write.file)));
        return false;
    }
    const std::vector<FsProblem> problems = AllProblems(c.run.files);
    if (problems.empty()) return true;
    PrintFsMessage(kFsProgram, HasProblemText(write.image, ForConsole(write.file),
                                              ProblemWords(c.run.files, problems.front())));
    return false;
}

// Reads FILE's file system under OUT's lock, plans with plan, says what it
// does and writes it.
using Plan = bool (*)(Change& c, const FsWrite& write);
int Write(const FsWrite& write, Plan plan) {
    CopySession session;
    CopyResult begun = BeginCopy(kFsProgram, write.file, write.out, write.dryRun, &session);
    if (begun.failure != CopyFailure::kNone)
        return ReportCopyResult(kFsProgram, begun, session, write.file, write.out);
    const auto owned = std::unique_ptr<Change>(new Change);
    Change& c = *owned;
    c.target = session.existing;
    if (!ReadFiles(c.run, write.file, write.image, write.type)) return 1;
    if (!MayChange(c, write)) return 1;
    const bool planned = plan(c, write) && MakePatches(c);
    // What a failed read did not give looks like a sector that is no good.
    if (c.run.disk.GetReadError() != 0) {
        PrintCannotRead(kFsProgram, write.file, c.run.disk.GetReadError());
        return 1;
    }
    if (!planned) return 1;
    StreamedCopy copy;
    CopyResult started{CopyFailure::kNone, 0, Kept{}};
    if (!write.dryRun) {
        started = copy.Start(&session);
        if (started.failure == CopyFailure::kNone) {
            // Every patch is known before the walk: the copy lays each over
            // the bytes the walk reads, and holds no more than a block of them.
            for (const FilePatch& patch : c.patches)
                copy.AddPatch(patch);
            c.run.disk.SetReadTap(CopyTap(&copy));
        }
    }
    c.walks = DiskWalks(c.planned);
    WalkDisk(c.run.disk, &c.walks);
    c.run.disk.SetReadTap(ReadTap{nullptr, nullptr});
    WalkChange moved;
    const bool walkChanged = c.walks.Changed(&moved);
    if (c.run.disk.GetReadError() != 0) {
        PrintCannotRead(kFsProgram, write.file, c.run.disk.GetReadError());
        return 1;
    }
    c.run.disk.Open(nullptr);
    if (walkChanged) {
        PrintWalkChange(kFsProgram, c.what, moved);
        return 1;
    }
    for (const std::string& line : c.lines)
        std::printf("%s\n", line.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        PrintStdoutFailure(kFsProgram);
        return 1;
    }
    if (write.dryRun) return 0;
    if (started.failure != CopyFailure::kNone)
        return ReportCopyResult(kFsProgram, started, session, write.file, write.out);
    CheckContext context{&c, &write};
    const CopyResult result = FinishKeepingWalks(&copy, c.walks, ReadsBackAsPlanned, &context);
    return ReportCopyResult(kFsProgram, result, session, write.file, write.out);
}

// FAT's packed date and time of a moment, in local time as DOS keeps it;
// false when it lies outside FAT's years, 1980 to 2107, and is taken as the
// nearest FAT holds.
bool DosDateTime(std::int64_t seconds, unsigned* date, unsigned* time) {
    const auto moment = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&moment);
    const int year = local != nullptr ? local->tm_year + 1900 : seconds < 0 ? 0 : 9999;
    if (year < kDosEpochYear) {
        *date = (1u << 5) | 1u;  // 1980-01-01 00:00:00
        *time = 0;
        return false;
    }
    if (year > kDosLastYear) {
        *date = static_cast<unsigned>(((kDosLastYear - kDosEpochYear) << 9) | (12 << 5) | 31);
        *time = (23u << 11) | (59u << 5) | 29u;  // 23:59:58
        return false;
    }
    *date = static_cast<unsigned>(((year - kDosEpochYear) << 9) | ((local->tm_mon + 1) << 5) |
                                  local->tm_mday);
    *time =
        static_cast<unsigned>((local->tm_hour << 11) | (local->tm_min << 5) | (local->tm_sec / 2));
    return true;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads SRC, a regular file of size bytes, into c.source: no more than a
// byte past what the data area holds, so that a SRC larger than the disk
// takes no more memory than it, and is refused by its size.
bool ReadBoundedSource(Change& c, std::FILE* stream, std::int64_t size, int* error) {
    const auto most = static_cast<std::size_t>(c.run.files.clusters) *
                          static_cast<std::size_t>(c.run.files.clusterSize) +
                      1;
    constexpr std::size_t kChunk = 0x10000;
    c.source.clear();
    std::size_t got = kChunk;
    while (got == kChunk && c.source.size() < most) {
        const std::size_t at = c.source.size();
        c.source.resize(at + kChunk);
        got = ReadFromStream(stream, c.source.data() + at, kChunk, error);
        c.source.resize(at + got);
        if (*error != 0) return false;
    }
    c.sourceSize = std::max(size, static_cast<std::int64_t>(c.source.size()));
    return true;
}

// Reads SRC into c.source, and its date; *dated false when FAT cannot hold it.
bool ReadSource(Change& c, const char* path, unsigned* date, unsigned* time, bool* dated) {
    FileFacts facts{};
    errno = 0;
    std::FILE* stream = OpenFileForReading(path);
    if (stream == nullptr || !GetFileFacts(path, &facts)) {
        PrintCannotOpen(kFsProgram, path, errno);
        if (stream != nullptr) std::fclose(stream);
        return false;
    }
    // An output is never one of its inputs: SRC would be lost to the disk.
    if (c.target.exists && SameFile(facts, c.target)) {
        std::fclose(stream);
        PrintFsMessage(kFsProgram, OutIsSrcText(ForConsole(path)));
        return false;
    }
    int error = 0;
    const bool read = ReadBoundedSource(c, stream, facts.size, &error);
    std::fclose(stream);
    if (!read) {
        PrintCannotRead(kFsProgram, path, error);
        return false;
    }
    *dated = DosDateTime(ModifiedSeconds(facts), date, time);
    return true;
}

// The folder put writes in (-1: the root) and the name it gives the file
// there, from NAME or SRC's own; false, having said so, when no folder has
// that path.
bool FindPutPlace(const Change& c, const FsWrite& write, int* folder, std::string* leaf) {
    std::string name = write.operands.size() > 1 ? write.operands[1] : BaseName(write.operands[0]);
    *folder = -1;
    const int named = NamesRoot(name) ? -1 : FindEntry(c.run.files, name);
    if (NamesRoot(name) ||
        (named >= 0 &&
         c.run.files.entries[static_cast<std::size_t>(named)].kind == EntryKind::kDirectory)) {
        *folder = named;
        *leaf = BaseName(write.operands[0]);
        return true;
    }
    const std::size_t slash = name.rfind('/');
    *leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (slash == std::string::npos || NamesRoot(name.substr(0, slash + 1))) return true;
    *folder = FindEntry(c.run.files, name.substr(0, slash));
    if (*folder >= 0 &&
        c.run.files.entries[static_cast<std::size_t>(*folder)].kind == EntryKind::kDirectory)
        return true;
    PrintFsMessage(kFsProgram, NoFolderText(write.image, ForConsole(write.file),
                                            ForConsole(name.substr(0, slash).c_str())));
    return false;
}

bool PlanPut(Change& c, const FsWrite& write) {
    unsigned date = 0;
    unsigned time = 0;
    bool dated = true;
    int folder = -1;
    std::string leaf;
    if (!ReadSource(c, write.operands[0], &date, &time, &dated) ||
        !FindPutPlace(c, write, &folder, &leaf))
        return false;
    unsigned char shortName[11];
    NameFault fault;
    if (!MakeShortName(leaf, shortName, &fault)) {
        PrintFsMessage(kFsProgram, NoNameText(ForConsole(leaf.c_str()), fault));
        return false;
    }
    // The name as the disk will show it: "x." is stored as DOS stores it, X.
    const std::string stored =
        (folder < 0 ? std::string()
                    : ShownPath(c.run.files, static_cast<std::size_t>(folder)) + "/") +
        ShortNameText(shortName);
    FatEditor editor{c.run.disk, c.run.files, c.run.fat, SectorEdits{}};
    std::int64_t room = 0;
    const EditOutcome outcome = PlanFatPut(&editor, folder, shortName, c.source, date, time, &room);
    if (outcome == EditOutcome::kNoRoom) {
        PrintFsMessage(kFsProgram,
                       NoRoomText(stored, write.image, Grouped(c.sourceSize), Grouped(room)));
        return false;
    }
    if (outcome != EditOutcome::kDone) {
        PrintFsMessage(kFsProgram,
                       NoEntryText(stored, write.image, outcome == EditOutcome::kIsFolder));
        return false;
    }
    if (!dated) {
        PrintFsWarning(kFsProgram, stored, ClampedDateText(date, time));
    }
    c.edits = editor.edits;
    c.lines.push_back(PuttingLine(stored));
    c.what = PuttingWhat(stored);
    c.expected.push_back(Expected{stored, true, &c.source});
    return true;
}

bool PlanRemove(Change& c, const FsWrite& write) {
    FatEditor editor{c.run.disk, c.run.files, c.run.fat, SectorEdits{}};
    std::vector<int> removed;  // a file named twice, by any of its names, goes once
    std::vector<std::string> removedPaths;
    for (const char* name : write.operands) {
        const int index = FindEntry(c.run.files, name);
        if (std::find(removed.begin(), removed.end(), index) != removed.end()) continue;
        if (index < 0) {
            PrintFsMessage(kFsProgram, NoFileToRemoveText(write.image, ForConsole(write.file),
                                                          ForConsole(name)));
            return false;
        }
        const DiskEntry& entry = c.run.files.entries[static_cast<std::size_t>(index)];
        if (entry.kind != EntryKind::kFile) {
            PrintFsMessage(kFsProgram, IsFolderText(ForConsole(name)));
            return false;
        }
        PlanFatRemove(&editor, index);
        removed.push_back(index);
        removedPaths.push_back(ShownPath(c.run.files, static_cast<std::size_t>(index)));
        c.lines.push_back(RemovingLine(ShownPath(c.run.files, static_cast<std::size_t>(index))));
        c.expected.push_back(
            Expected{ShownPath(c.run.files, static_cast<std::size_t>(index)), false, nullptr});
    }
    c.edits = editor.edits;
    c.what = RemovingWhat(removedPaths);
    return true;
}

}  // namespace

int RunFsPut(const FsWrite& write) {
    return Write(write, PlanPut);
}

int RunFsRemove(const FsWrite& write) {
    return Write(write, PlanRemove);
}
