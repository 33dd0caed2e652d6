#include "filesystems/fat12_edit.h"

#include <algorithm>
#include <cstring>

namespace {

void ReadLogical(FatEditor* editor, int logical, unsigned char* bytes) {
    RunSector record{};
    ReadFatSector(editor->disk, editor->volume, logical, bytes, &record);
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
        RunSector record{};
        ReadFatSector(editor->disk, volume, ClusterSector(volume, cluster) + i, bytes.data(),
                      &record);
        if (!IsGoodSector(record)) return false;
    }
    return true;
}

// The first entry of the folder that is free: never used, or deleted.
bool FindFreeSlot(FatEditor* editor, int folder, EntryPlace* place) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(editor->volume.layout.sectorSize));
    for (int logical : FolderSectors(editor->volume, editor->files, folder)) {
        const auto planned = editor->edits.find(logical);
        if (planned != editor->edits.end()) {
            bytes = planned->second;
        } else {
            ReadLogical(editor, logical, bytes.data());
        }
        for (std::size_t offset = 0; offset + kFatEntrySize <= bytes.size();
             offset += kFatEntrySize) {
            if (bytes[offset] == 0 || bytes[offset] == kEntryDeleted) {
                *place = EntryPlace{logical, static_cast<int>(offset)};
                return true;
            }
        }
    }
    return false;
}

// The file or folder of that name directly in folder, or -1.
int FindInFolder(const FatEditor* editor, int folder, const unsigned char name[11]) {
    for (std::size_t i : EntriesBelow(editor->files, folder, false)) {
        const DiskEntry& entry = editor->files.entries[i];
        const bool named = entry.rawName.size() == kEntryNameBytes &&
                           std::memcmp(entry.rawName.data(), name, kEntryNameBytes) == 0;
        if (named && (entry.kind == EntryKind::kFile || entry.kind == EntryKind::kDirectory))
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
    std::memcpy(entry, name, kEntryNameBytes);
    entry[kEntryAttributes] = kAttrArchive;
    PutLE16(entry + kEntryTime, time);
    PutLE16(entry + kEntryDate, date);
    PutLE16(entry + kEntryCluster, chain.empty() ? 0 : static_cast<unsigned>(chain[0]));
    const auto size = static_cast<std::uint32_t>(bytes.size());
    PutLE16(entry + kEntrySize, size & 0xFFFF);
    PutLE16(entry + kEntrySize + 2, size >> 16);
    return EditOutcome::kDone;
}

void PlanFatRemove(FatEditor* editor, int index) {
    const DiskEntry& entry = editor->files.entries[static_cast<std::size_t>(index)];
    FreeChain(editor, entry);
    Sector(editor, entry.place.sector)[static_cast<std::size_t>(entry.place.offset)] =
        kEntryDeleted;
    for (const EntryPlace& place : entry.longEntries)
        Sector(editor, place.sector)[static_cast<std::size_t>(place.offset)] = kEntryDeleted;
}
