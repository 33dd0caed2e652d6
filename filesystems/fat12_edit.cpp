#include "filesystems/fat12_edit.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kDeletedMark = 0xE5;
constexpr unsigned kAttrArchive = 0x20;

void ReadLogical(FatEditor* editor, int logical, unsigned char* bytes) {
    const SectorAddress at = FatSectorAddress(editor->volume, editor->disk.GetMediaType(), logical);
    RunSector record{};
    ReadDiskSector(editor->disk, at.track, at.c, at.h, at.r, at.n, bytes,
                   editor->volume.layout.sectorSize, &record);
}

// The bytes the plan gives a logical sector, its own until it changes.
std::vector<unsigned char>& Sector(FatEditor* editor, int logical) {
    auto found = editor->edits.find(logical);
    if (found != editor->edits.end()) return found->second;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(editor->volume.layout.sectorSize));
    ReadLogical(editor, logical, bytes.data());
    return editor->edits.emplace(logical, bytes).first->second;
}

// Sets a cluster's entry in the table and in the sectors of every copy.
void SetEntry(FatEditor* editor, int cluster, int value) {
    FatVolume& volume = editor->volume;
    SetFatEntry(volume.table.data(), cluster, value);
    volume.fat[static_cast<std::size_t>(cluster)] = value;
    const FatLayout& layout = volume.layout;
    const int first = cluster * 3 / 2;
    for (int copy = 0; copy < layout.fatCopies; ++copy) {
        for (int byte = first; byte <= first + 1; ++byte) {
            const int logical =
                layout.reservedSectors + copy * layout.sectorsPerFat + byte / layout.sectorSize;
            Sector(editor, logical)[static_cast<std::size_t>(byte % layout.sectorSize)] =
                volume.table[static_cast<std::size_t>(byte)];
        }
    }
}

bool ClusterIsGood(FatEditor* editor, int cluster) {
    const FatVolume& volume = editor->volume;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(volume.layout.sectorSize));
    for (int i = 0; i < volume.layout.sectorsPerCluster; ++i) {
        const SectorAddress at = FatSectorAddress(volume, editor->disk.GetMediaType(),
                                                  ClusterSector(volume, cluster) + i);
        RunSector record{};
        ReadDiskSector(editor->disk, at.track, at.c, at.h, at.r, at.n, bytes.data(),
                       volume.layout.sectorSize, &record);
        if (!IsGoodSector(record)) return false;
    }
    return true;
}

std::vector<int> FolderSectors(const FatEditor* editor, int folder) {
    const FatVolume& volume = editor->volume;
    std::vector<int> sectors;
    if (folder < 0) {
        for (int i = 0; i < volume.rootSectors; ++i)
            sectors.push_back(volume.rootSector + i);
        return sectors;
    }
    for (int cluster : editor->files.entries[static_cast<std::size_t>(folder)].clusters) {
        for (int i = 0; i < volume.layout.sectorsPerCluster; ++i)
            sectors.push_back(ClusterSector(volume, cluster) + i);
    }
    return sectors;
}

// The first entry of the folder that is free: never used, or deleted.
bool FindFreeSlot(FatEditor* editor, int folder, EntryPlace* place) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(editor->volume.layout.sectorSize));
    for (int logical : FolderSectors(editor, folder)) {
        const auto planned = editor->edits.find(logical);
        if (planned != editor->edits.end()) {
            bytes = planned->second;
        } else {
            ReadLogical(editor, logical, bytes.data());
        }
        for (std::size_t offset = 0; offset + kFatEntrySize <= bytes.size();
             offset += kFatEntrySize) {
            if (bytes[offset] == 0 || bytes[offset] == kDeletedMark) {
                *place = EntryPlace{logical, static_cast<int>(offset)};
                return true;
            }
        }
    }
    return false;
}

// The file or folder of that name directly in folder, or -1.
int FindInFolder(const FatEditor* editor, int folder, const unsigned char name[11]) {
    const std::vector<DiskEntry>& entries = editor->files.entries;
    const int depth = folder < 0 ? 0 : entries[static_cast<std::size_t>(folder)].depth + 1;
    for (auto i = static_cast<std::size_t>(folder) + 1; i < entries.size(); ++i) {
        const DiskEntry& entry = entries[i];
        if (entry.depth < depth) break;
        const bool named =
            entry.rawName.size() == 11 && std::memcmp(entry.rawName.data(), name, 11) == 0;
        if (entry.depth == depth && named &&
            (entry.kind == EntryKind::kFile || entry.kind == EntryKind::kDirectory))
            return static_cast<int>(i);
    }
    return -1;
}

void PutLE16(unsigned char* at, unsigned value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void FreeChain(FatEditor* editor, const DiskEntry& entry) {
    for (int cluster : entry.clusters)
        SetEntry(editor, cluster, kFatFree);
}

}  // namespace

EditOutcome PlanFatPut(FatEditor* editor, int folder, const unsigned char name[11],
                       const std::vector<unsigned char>& bytes, unsigned date, unsigned time,
                       std::int64_t* room) {
    const int existing = FindInFolder(editor, folder, name);
    if (existing >= 0 &&
        editor->files.entries[static_cast<std::size_t>(existing)].kind == EntryKind::kDirectory)
        return EditOutcome::kIsFolder;
    if (existing >= 0) FreeChain(editor, editor->files.entries[static_cast<std::size_t>(existing)]);
    FatVolume& volume = editor->volume;
    const int clusterSize = volume.layout.sectorSize * volume.layout.sectorsPerCluster;
    const auto needed =
        static_cast<int>((bytes.size() + static_cast<std::size_t>(clusterSize) - 1) /
                         static_cast<std::size_t>(clusterSize));
    std::vector<int> chain;
    int usable = 0;
    for (int c = kFirstDataCluster; c < volume.clusterCount + kFirstDataCluster; ++c) {
        if (volume.fat[static_cast<std::size_t>(c)] != kFatFree || !ClusterIsGood(editor, c))
            continue;
        ++usable;
        if (static_cast<int>(chain.size()) < needed) chain.push_back(c);
    }
    if (static_cast<int>(chain.size()) < needed) {
        *room = static_cast<std::int64_t>(usable) * clusterSize;
        return EditOutcome::kNoRoom;
    }
    EntryPlace place{};
    if (existing >= 0) {
        place = editor->files.entries[static_cast<std::size_t>(existing)].place;
    } else if (!FindFreeSlot(editor, folder, &place)) {
        return EditOutcome::kFolderFull;
    }
    for (std::size_t i = 0; i < chain.size(); ++i)
        SetEntry(editor, chain[i], i + 1 < chain.size() ? chain[i + 1] : kFatEnd);
    const auto sectorSize = static_cast<std::size_t>(volume.layout.sectorSize);
    std::size_t from = 0;
    for (int cluster : chain) {
        for (int i = 0; i < volume.layout.sectorsPerCluster; ++i, from += sectorSize) {
            std::vector<unsigned char> data(sectorSize, 0);
            if (from < bytes.size()) {
                std::memcpy(data.data(), bytes.data() + from,
                            std::min(sectorSize, bytes.size() - from));
            }
            editor->edits[ClusterSector(volume, cluster) + i] = data;
        }
    }
    unsigned char* entry = Sector(editor, place.sector).data() + place.offset;
    std::memset(entry, 0, kFatEntrySize);
    std::memcpy(entry, name, 11);
    entry[11] = kAttrArchive;
    PutLE16(entry + 22, time);
    PutLE16(entry + 24, date);
    PutLE16(entry + 26, chain.empty() ? 0 : static_cast<unsigned>(chain[0]));
    const auto size = static_cast<std::uint32_t>(bytes.size());
    PutLE16(entry + 28, size & 0xFFFF);
    PutLE16(entry + 30, size >> 16);
    return EditOutcome::kDone;
}

void PlanFatRemove(FatEditor* editor, int index) {
    const DiskEntry& entry = editor->files.entries[static_cast<std::size_t>(index)];
    FreeChain(editor, entry);
    Sector(editor, entry.place.sector)[static_cast<std::size_t>(entry.place.offset)] = kDeletedMark;
    for (const EntryPlace& place : entry.longEntries)
        Sector(editor, place.sector)[static_cast<std::size_t>(place.offset)] = kDeletedMark;
}
