/*
 * Holds what the file system readers share: telling problems apart and gathering them, walking the
 * folder tree, claiming clusters, judging a file by its sectors, reading one sector and picking a
 * table copy. The tree functions work on indexes into DiskFiles::entries and rely on a parent's
 * index being lower than its children's. A reader fills the owner table by passing each entry
 * through ClaimClusters before adding it to entries, so an earlier entry keeps a contested
 * cluster.
 */
#include "filesystems/disk_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

bool IsChainProblem(ProblemKind kind) {
    // Rests on the order of the enum: a new chain kind must be declared before kTableCopyNotGood,
    // any other kind after it.
    return kind < ProblemKind::kTableCopyNotGood;
}

std::vector<FsProblem> AllProblems(const DiskFiles& files) {
    std::vector<FsProblem> all = files.problems;
    for (std::size_t i = 0; i < files.entries.size(); ++i) {
        // Each problem is taken by value, so setting its entry leaves the one stored in files as
        // it was.
        for (FsProblem problem : files.entries[i].problems) {
            if (problem.kind == ProblemKind::kChainRunsInto) continue;
            problem.entry = static_cast<int>(i);
            all.push_back(problem);
        }
    }
    return all;
}

bool LiesBelow(const DiskFiles& files, int parent, int folder) {
    // A folder comes before what it holds: its index is below theirs.
    while (parent > folder)
        parent = files.entries[static_cast<std::size_t>(parent)].parent;
    // With parents 5 -> 2 -> -1, folder 2 stops the climb at 2 and gives true; folder 3 is stepped
    // over, from 5 to 2, and gives false.
    return parent == folder;
}

std::vector<std::size_t> EntriesBelow(const DiskFiles& files, int folder, bool recursive) {
    std::vector<std::size_t> below;
    // A folder's entries follow it, those of its folders among them.
    for (std::size_t i = folder < 0 ? 0 : static_cast<std::size_t>(folder) + 1;
         i < files.entries.size(); ++i) {
        // What lies below a folder is one unbroken stretch, so the first entry outside ends it.
        if (!LiesBelow(files, files.entries[i].parent, folder)) break;
        if (recursive || files.entries[i].parent == folder) below.push_back(i);
    }
    return below;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpper(std::string text) {
    // The lambda picks the char overload; the bare name would be ambiguous as an argument.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return AsciiUpper(c); });
    return text;
}

std::string AsciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

namespace {}  // namespace

bool ClaimClusters(DiskFiles* files, std::vector<int>* owner, int index, DiskEntry* entry,
                   FsProblem* problem) {
    for (std::size_t i = 0; i < entry->clusters.size(); ++i) {
        const int cluster = entry->clusters[i];
        int& holder = (*owner)[static_cast<std::size_t>(cluster)];
        if (holder >= 0) {
            // The entry is not in files yet, so the climb starts from its parent; a holder met on
            // the way up is a folder the entry lies in.
            const bool loops =
                entry->kind == EntryKind::kDirectory && LiesBelow(*files, entry->parent, holder);
            FsProblem shared(loops ? ProblemKind::kFolderLoops : ProblemKind::kSharedCluster,
                             cluster);
            shared.entry = holder;
            shared.other = index;
            files->problems.push_back(shared);
            // Keeps the clusters before the clash, already marked as this entry's. If 5, 6, 7
            // meets a holder at 7, then 5 and 6 stay and 7 keeps its owner.
            entry->clusters.resize(i);
            *problem = FsProblem(ProblemKind::kChainRunsInto, cluster);
            problem->other = holder;
            return true;
        }
        holder = index;
    }
    return false;
}

FileState StateOfSectors(const std::vector<RunSector>& sectors, bool chainBroken) {
    bool bad = false;
    bool deleted = false;
    bool isShort = false;
    bool missing = chainBroken;
    for (const RunSector& sector : sectors) {
        const SectorVerdict& verdict = sector.header.verdict;
        if (!sector.found) {
            missing = true;
            // A sector that was not found has no verdict to weigh.
            continue;
        }
        bad = bad || verdict.damaged;
        deleted = deleted || verdict.deletedData;
        isShort = isShort || verdict.isShort || sector.bytes < SizeOfCode(sector.at.n);
    }
    // The worst state wins: one damaged sector makes the file bad even if others are deleted or
    // missing. With no sectors and an unbroken chain the state is kOk.
    if (bad) return FileState::kBad;
    if (deleted) return FileState::kDeleted;
    if (isShort) return FileState::kShort;
    return missing ? FileState::kMissing : FileState::kOk;
}

const char* FileStateName(FileState state) {
    switch (state) {
        case FileState::kBad:
            return "bad";
        case FileState::kDeleted:
            return "deleted";
        case FileState::kShort:
            return "short";
        case FileState::kMissing:
            return "missing";
        case FileState::kOk:
            break;
    }
    return "ok";
}

void ReadDiskSector(D88Image& disk, int track, int c, int h, int r, int n, unsigned char* buf,
                    int size, RunSector* record) {
    SectorRun run{record, 1, 0, 0};
    *record = RunSector{SectorAddress{track, c, h, r, n}, false, SectorInfo{}, 0, 0};
    disk.ReadSectors(track, c, h, r, n, buf, size, &run);
    // Capped at size so that the length cleared below can't go negative; 300 bytes delivered of
    // 512 leave 212 to clear.
    const int delivered = run.delivered < size ? run.delivered : size;
    std::memset(buf + delivered, 0, static_cast<std::size_t>(size - delivered));
}

int ChooseTableCopy(const std::vector<std::vector<unsigned char>>& copies,
                    const std::vector<bool>& good, DiskFiles* files) {
    // The count of copies, an index no copy has, stands for none chosen yet.
    std::size_t chosen = copies.size();
    for (std::size_t copy = 0; copy < copies.size(); ++copy) {
        if (good[copy] && chosen == copies.size()) chosen = copy;
        if (good[copy] || files == nullptr) continue;
        FsProblem problem{ProblemKind::kTableCopyNotGood};
        problem.cluster = static_cast<int>(copy);
        files->problems.push_back(problem);
    }
    if (chosen == copies.size()) chosen = 0;
    // Needs the final choice, so it can't join the loop above. With good {false, true}, copy 1 is
    // chosen and copy 0 is then compared with it.
    for (std::size_t copy = 0; copy < copies.size() && files != nullptr; ++copy) {
        if (copies[copy] == copies[chosen]) continue;
        FsProblem problem{ProblemKind::kTableCopiesDiffer};
        problem.cluster = static_cast<int>(copy);
        problem.to = static_cast<int>(chosen);
        files->problems.push_back(problem);
    }
    if (files != nullptr) files->fatCopy = static_cast<int>(chosen);
    return static_cast<int>(chosen);
}

std::string TrimmedField(const unsigned char* bytes, int size) {
    int end = size;
    // Only trailing spaces go: "AB C  " gives "AB C", and a field of nothing but spaces gives an
    // empty string.
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end));
}
