#include "filesystems/disk_files.h"

#include <cstring>
#include <string>
#include <vector>

FileState StateOfSectors(const std::vector<RunSector>& sectors, bool chainBroken) {
    bool bad = false;
    bool deleted = false;
    bool isShort = false;
    bool missing = chainBroken;
    for (const RunSector& sector : sectors) {
        const SectorVerdict& verdict = sector.header.verdict;
        if (!sector.found) {
            missing = true;
            continue;
        }
        bad = bad || verdict.damaged;
        deleted = deleted || verdict.deletedData;
        isShort = isShort || verdict.isShort || sector.bytes < SizeOfCode(sector.at.n);
    }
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
    const int delivered = run.delivered < size ? run.delivered : size;
    std::memset(buf + delivered, 0, static_cast<std::size_t>(size - delivered));
}

int ChooseTableCopy(const std::vector<std::vector<unsigned char>>& copies,
                    const std::vector<bool>& good, DiskFiles* files) {
    const auto name = [](std::size_t copy) { return "FAT copy " + std::to_string(copy + 1); };
    std::size_t chosen = copies.size();
    for (std::size_t copy = 0; copy < copies.size(); ++copy) {
        if (good[copy] && chosen == copies.size()) chosen = copy;
        if (good[copy] || files == nullptr) continue;
        files->problems.push_back(name(copy) + " lies on a sector that is no good copy");
        files->writable = false;
    }
    if (chosen == copies.size()) chosen = 0;
    for (std::size_t copy = 0; copy < copies.size() && files != nullptr; ++copy) {
        if (copies[copy] == copies[chosen]) continue;
        files->problems.push_back(name(copy) + " differs from " + name(chosen));
        files->writable = false;
    }
    if (files != nullptr) files->fatCopy = static_cast<int>(chosen);
    return static_cast<int>(chosen);
}

std::string TrimmedField(const unsigned char* bytes, int size) {
    int end = size;
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end));
}
