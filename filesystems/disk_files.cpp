#include "filesystems/disk_files.h"

#include <cstring>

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
