/*
 * Plans edits to a FAT12 volume in memory, as whole new sectors gathered in editor->edits; nothing
 * here writes to the disk. A put looks up the name, frees the chain of a file it replaces, finds
 * or makes a directory slot, takes clusters, then lays down the data and the entry. Table changes
 * go through SetEntry, which keeps volume.table, volume.fat and the planned FAT sectors in step. A
 * put that ends in kNoRoom may already have freed a chain in the editor, so edits hold a whole
 * change only on kDone.
 */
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
    // Later steps must see what earlier ones planned, so a planned sector wins over the disk's. A
    // std::map never moves its elements, so the reference stays good while other sectors are
    // added.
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
    // An entry is a byte and a half, so it always touches two bytes: cluster 5 has bytes 7 and 8.
    // With 512-byte sectors cluster 341 has bytes 511 and 512, in two sectors, so each byte finds
    // its own sector.
    const int first = cluster * 3 / 2;
    for (int copy = 0; copy < layout.fatCopies; ++copy) {
        for (int byte = first; byte <= first + 1; ++byte) {
            const int logical =
                layout.reservedSectors + copy * layout.sectorsPerFat + byte / layout.sectorSize;
            // The byte comes whole from the table, with the half that belongs to the neighbouring
            // entry, so SetFatEntry has to run first.
            Sector(editor, logical)[static_cast<std::size_t>(byte % layout.sectorSize)] =
                volume.table[static_cast<std::size_t>(byte)];
        }
    }
}

// Reads the disk and not the plan, since what counts is the state of the sectors there; the bytes
// themselves are dropped. One sector that is no good copy rules out the whole cluster.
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
        // Looks at planned bytes without adding to the plan: going through Sector would make an
        // edit of every sector merely searched.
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
        // The size is tested first, as memcmp reads all 11 bytes.
        const bool named = entry.rawName.size() == kEntryNameBytes &&
                           std::memcmp(entry.rawName.data(), name, kEntryNameBytes) == 0;
        // Other kinds, such as a deleted entry, may bear the same bytes but must not be taken for
        // the file to replace.
        if (named && (entry.kind == EntryKind::kFile || entry.kind == EntryKind::kDirectory))
            return static_cast<int>(i);
    }
    return -1;
}

// Low byte first: 0x1234 is stored as 34 12. Bits above the sixteenth are dropped.
void PutLE16(unsigned char* at, unsigned value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

// Both the table entry and the owner are cleared, because IsFreeCluster asks both; a replaced
// file's clusters can then be taken again in the same plan.
void FreeChain(FatEditor* editor, const DiskEntry& entry) {
    for (int cluster : entry.clusters) {
        SetEntry(editor, cluster, kFatFree);
        editor->volume.owner[static_cast<std::size_t>(cluster)] = -1;
    }
}

// The first count free clusters whose sectors are good copies, in order;
// *usable is how many such clusters there are in all.
std::vector<int> TakeClusters(FatEditor* editor, int count, int* usable) {
    const FatVolume& volume = editor->volume;
    std::vector<int> chain;
    *usable = 0;
    // Cluster numbers start at 2, so 100 clusters run from 2 to 101.
    for (int c = kFirstDataCluster; c < volume.clusterCount + kFirstDataCluster; ++c) {
        // The table is asked first, which spares reading the sectors of clusters in use.
        if (!IsFreeCluster(volume, c) || !ClusterIsGood(editor, c)) continue;
        ++*usable;
        // The loop goes on once the chain is full so that *usable counts them all. The chain comes
        // back short when there are too few, which the caller has to check.
        if (static_cast<int>(chain.size()) < count) chain.push_back(c);
    }
    return chain;
}

// Links chain in the table and lays bytes over its sectors, zeros past them.
void WriteChain(FatEditor* editor, const std::vector<int>& chain,
                const std::vector<unsigned char>& bytes) {
    const FatVolume& volume = editor->volume;
    // Each cluster points to the next and the last gets the end mark: {5, 9} sets 5 to 9 and 9 to
    // 0xFFF. An empty chain changes nothing.
    for (std::size_t i = 0; i < chain.size(); ++i)
        SetEntry(editor, chain[i], i + 1 < chain.size() ? chain[i + 1] : kFatEnd);
    const auto sectorSize = static_cast<std::size_t>(volume.layout.sectorSize);
    std::size_t from = 0;
    for (int cluster : chain) {
        for (int i = 0; i < volume.layout.sectorsPerCluster; ++i, from += sectorSize) {
            std::vector<unsigned char> data(sectorSize, 0);
            // Without this test the unsigned subtraction below would wrap once the data has run
            // out. With 1300 bytes in 512-byte sectors, the third sector takes 276 bytes, and a
            // fourth in the same cluster stays zeros.
            if (from < bytes.size()) {
                std::memcpy(data.data(), bytes.data() + from,
                            std::min(sectorSize, bytes.size() - from));
            }
            editor->edits[ClusterSector(volume, cluster) + i] = data;
        }
    }
}

// A full folder grows by cluster, as DOS grows it: linked after its last,
// its entries all never used; *place is its first.
void ExtendFolder(FatEditor* editor, int folder, int cluster, EntryPlace* place) {
    const std::vector<int>& clusters =
        editor->files.entries[static_cast<std::size_t>(folder)].clusters;
    // The folder must have a cluster already, for back() to be valid; PlanFatPut turns away the
    // root and folders without clusters before it gets here.
    SetEntry(editor, clusters.back(), cluster);
    // No bytes are given, so the cluster is filled with zeros, and a zero first byte is what marks
    // an entry as never used.
    WriteChain(editor, {cluster}, {});
    *place = EntryPlace{ClusterSector(editor->volume, cluster), 0};
}

}  // namespace

EditOutcome PlanFatPut(FatEditor* editor, int folder, const unsigned char name[11],
                       const std::vector<unsigned char>& bytes, unsigned date, unsigned time,
                       std::int64_t* room) {
    const int existing = FindInFolder(editor, folder, name);
    if (existing >= 0 &&
        editor->files.entries[static_cast<std::size_t>(existing)].kind == EntryKind::kDirectory)
        return EditOutcome::kIsFolder;
    // Freed before the clusters are taken, so the new file may use the old one's space and *room
    // counts it.
    if (existing >= 0) FreeChain(editor, editor->files.entries[static_cast<std::size_t>(existing)]);
    EntryPlace place{};
    if (existing >= 0) place = editor->files.entries[static_cast<std::size_t>(existing)].place;
    // A replaced file keeps its entry's place, and the search is skipped.
    const bool slot = existing >= 0 || FindFreeSlot(editor, folder, &place);
    // The root has the entries its layout gives it, and no more.
    if (!slot &&
        (folder < 0 || editor->files.entries[static_cast<std::size_t>(folder)].clusters.empty()))
        return EditOutcome::kFolderFull;
    const FatVolume& volume = editor->volume;
    const int clusterSize = volume.layout.sectorSize * volume.layout.sectorsPerCluster;
    // Rounds up: with 1024-byte clusters, 1025 bytes need 2 and 1024 need 1, while an empty file
    // needs none.
    const auto needed =
        static_cast<int>((bytes.size() + static_cast<std::size_t>(clusterSize) - 1) /
                         static_cast<std::size_t>(clusterSize));
    int usable = 0;
    // One more cluster is asked for when the folder has to grow; it is the first of the chain and
    // is removed before the file's data is written.
    std::vector<int> chain = TakeClusters(editor, needed + (slot ? 0 : 1), &usable);
    if (static_cast<int>(chain.size()) < needed + (slot ? 0 : 1)) {
        *room = static_cast<std::int64_t>(usable) * clusterSize;
        return EditOutcome::kNoRoom;
    }
    // As DOS does, the entry's cluster is taken before the file's.
    if (!slot) {
        ExtendFolder(editor, folder, chain.front(), &place);
        chain.erase(chain.begin());
    }
    WriteChain(editor, chain, bytes);
    // Fetched after ExtendFolder, so an entry in a new cluster lands in its planned zeros.
    unsigned char* entry = Sector(editor, place.sector).data() + place.offset;
    std::memset(entry, 0, kFatEntrySize);
    std::memcpy(entry, name, kEntryNameBytes);
    entry[kEntryAttributes] = kAttrArchive;
    PutLE16(entry + kEntryTime, time);
    PutLE16(entry + kEntryDate, date);
    // An empty file has no chain and stores cluster 0.
    PutLE16(entry + kEntryCluster, chain.empty() ? 0 : static_cast<unsigned>(chain[0]));
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // The 32-bit size goes in as two halves, low first: 70000 is 0x11170, stored as 0x1170 and
    // then 0x0001.
    PutLE16(entry + kEntryFileSize, size & 0xFFFF);
    PutLE16(entry + kEntryFileSize + 2, size >> 16);
    return EditOutcome::kDone;
}

bool MakeShortName(const std::string& name, unsigned char out[11], NameFault* fault) {
    std::memset(out, ' ', kEntryNameBytes);
    // The last dot splits the name, so "a.b.c" has the stem "a.b", which is refused for its dot.
    // ".bas" has an empty stem and fails on length.
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    static constexpr char kRefused[] = "\"*+,./:;<=>?[\\]|";
    // Characters are checked before lengths, so a name with both faults reports the character.
    for (const std::string& part : {stem, extension}) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            const auto byte = static_cast<unsigned char>(part[i]);
            if (byte > ' ' && byte < 0x7F && std::strchr(kRefused, part[i]) == nullptr) continue;
            // A character of UTF-8 is named whole: its lead byte and those
            // that go on from it.
            std::size_t end = i + 1;
            // "é" is C3 A9 and is reported as both bytes; a byte below 0xC0 is reported alone.
            while (byte >= 0xC0 && end < part.size() && (part[end] & 0xC0) == 0x80)
                ++end;
            fault->character = part.substr(i, end - i);
            return false;
        }
    }
    if (stem.empty() || stem.size() > 8 || extension.size() > 3) {
        fault->length = true;
        return false;
    }
    for (std::size_t i = 0; i < stem.size(); ++i)
        out[i] = static_cast<unsigned char>(AsciiUpper(stem[i]));
    for (std::size_t i = 0; i < extension.size(); ++i)
        out[8 + i] = static_cast<unsigned char>(AsciiUpper(extension[i]));
    return true;
}

std::string ShortNameText(const unsigned char name[11]) {
    const std::string extension = TrimmedField(name + 8, 3);
    return TrimmedField(name, 8) + (extension.empty() ? "" : "." + extension);
}

void PlanFatRemove(FatEditor* editor, int index) {
    const DiskEntry& entry = editor->files.entries[static_cast<std::size_t>(index)];
    FreeChain(editor, entry);
    // Only the first byte changes; the rest of the entry, its first cluster and size included,
    // stays as it was.
    Sector(editor, entry.place.sector)[static_cast<std::size_t>(entry.place.offset)] =
        kEntryDeleted;
    // Each long-name entry has its own sector, as a run of them may cross from one sector into
    // another.
    for (const EntryPlace& place : entry.longEntries)
        Sector(editor, place.sector)[static_cast<std::size_t>(place.offset)] = kEntryDeleted;
}
