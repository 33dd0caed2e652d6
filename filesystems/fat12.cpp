#include "filesystems/fat12.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include "disk/fat_boot_sector.h"
#include "disk/little_endian.h"
#include "disk/track_map.h"

namespace {

constexpr int kLongNameChars = 13;
constexpr int kMaxFolderDepth = 32;

// The layouts a media byte stands for where no parameter block says more:
// DOS 1.x's, and those of the disks DOS 2 and PC-98 formatted without one.
struct MediaLayout {
    int media;
    FatLayout layout;
};
constexpr MediaLayout kMediaLayouts[] = {
    {0xFE, {512, 1, 1, 2, 64, 40 * 1 * 8, 0xFE, 1, 8, 1, false}},     // 160K
    {0xFC, {512, 1, 1, 2, 64, 40 * 1 * 9, 0xFC, 2, 9, 1, false}},     // 180K
    {0xFF, {512, 2, 1, 2, 112, 40 * 2 * 8, 0xFF, 1, 8, 2, false}},    // 320K
    {0xFD, {512, 2, 1, 2, 112, 40 * 2 * 9, 0xFD, 2, 9, 2, false}},    // 360K
    {0xF9, {512, 1, 1, 2, 224, 80 * 2 * 15, 0xF9, 7, 15, 2, false}},  // 1.2M
    {0xFE, {1024, 1, 1, 2, 192, 77 * 2 * 8, 0xFE, 2, 8, 2, false}},   // PC-98 1.2M
    {0xFB, {512, 2, 1, 2, 112, 80 * 2 * 8, 0xFB, 2, 8, 2, false}},    // 640K
    {0xF9, {512, 2, 1, 2, 112, 80 * 2 * 9, 0xF9, 3, 9, 2, false}},    // 720K
    {0xF0, {512, 1, 1, 2, 224, 80 * 2 * 18, 0xF0, 9, 18, 2, false}},  // 1.44M
};

// What a read of a logical sector needs of the image: the size of its
// sectors (the boot sector's), the sector IDs a track holds, from 1 up
// with none left out, and its heads. A track's count is not used: a
// missing or a repeated sector changes it, and neither stops a read of the
// others. The IDs of track 0 and the next track are taken together, so
// that one sector missing from track 0, the last too, leaves the shape as
// it is.
struct ImageShape {
    int sectorsPerTrack;
    int sizeCode;
    int heads;
};

ImageShape MeasureTrackZero(D88Image& disk) {
    ImageShape shape{0, -1, HeadsOf(disk.GetMediaType())};
    SectorInfo sectors[kMaxListedSectors];
    std::vector<SectorInfo> both;
    for (int track = 0; track < 2; ++track) {
        const int count = disk.ReadTrackSectors(track, sectors, kMaxListedSectors);
        both.insert(both.end(), sectors, sectors + std::max(count, 0));
    }
    const auto has = [&](int r, int n) {
        return std::any_of(both.begin(), both.end(), [&](const SectorInfo& s) {
            return s.id.r == r && (n < 0 || s.id.n == n);
        });
    };
    for (const SectorInfo& s : both) {
        if (s.id.r == 1 && shape.sizeCode < 0) shape.sizeCode = s.id.n;
    }
    while (shape.sizeCode >= 0 && has(shape.sectorsPerTrack + 1, shape.sizeCode))
        ++shape.sectorsPerTrack;
    return shape;
}

// Where the tables and the data lie, and how many clusters there are, from
// the layout; false when they do not fit together as FAT12's.
bool PlaceAreas(const FatLayout& layout, FatVolume* volume) {
    const int entriesPerSector = layout.sectorSize / kFatEntrySize;
    volume->layout = layout;
    volume->rootSector = layout.reservedSectors + layout.fatCopies * layout.sectorsPerFat;
    volume->rootSectors = (layout.rootEntries + entriesPerSector - 1) / entriesPerSector;
    volume->dataSector = volume->rootSector + volume->rootSectors;
    if (layout.totalSectors <= volume->dataSector) return false;
    volume->clusterCount = (layout.totalSectors - volume->dataSector) / layout.sectorsPerCluster;
    const int tableEntries = layout.sectorsPerFat * layout.sectorSize * 2 / 3;
    return volume->clusterCount >= 1 && volume->clusterCount <= kMaxFat12Clusters &&
           tableEntries >= volume->clusterCount + kFirstDataCluster;
}

// The parameter block of boot, read as DOS reads it; false when it is none
// for the image's sectors. Its sectors per track and heads are DOS's where
// the image holds those sectors; where it does not (mkfs.fat writes 16
// sectors and 2 heads for a 160K disk), the image's own, as mtools and
// sleuthkit read the image in its order.
bool ParameterBlock(const unsigned char* boot, const ImageShape& shape, FatLayout* layout) {
    const FatBootBlock block = ReadFatBootBlock(boot);
    const int perTrack = block.sectorsPerTrack;
    const int heads = block.heads;
    *layout = FatLayout{
        block.sectorSize,
        block.sectorsPerCluster,
        block.reservedSectors,
        block.fatCopies,
        block.rootEntries,
        static_cast<int>(std::min<std::uint32_t>(block.totalSectors, INT32_MAX)),
        block.media,
        block.sectorsPerFat,
        perTrack >= 1 && perTrack <= shape.sectorsPerTrack ? perTrack : shape.sectorsPerTrack,
        heads >= 1 && heads <= shape.heads ? heads : shape.heads,
        true};
    return IsPlausibleFatBootBlock(block) && block.sectorSize == SizeOfCode(shape.sizeCode);
}

// The layout the disk holds, its areas placed; false when it holds none.
bool FindLayout(D88Image& disk, FatVolume* volume) {
    const ImageShape shape = MeasureTrackZero(disk);
    if (shape.sizeCode < 0 || shape.sizeCode > 3 || shape.sectorsPerTrack == 0) return false;
    volume->sizeCode = shape.sizeCode;
    const int size = SizeOfCode(shape.sizeCode);
    std::vector<unsigned char> sector(static_cast<std::size_t>(size));
    RunSector record{};
    volume->layout.sectorSize = size;
    volume->layout.sectorsPerTrack = shape.sectorsPerTrack;
    volume->layout.heads = shape.heads;
    ReadFatSector(disk, *volume, 0, sector.data(), &record);
    FatLayout layout{};
    if (record.found && ParameterBlock(sector.data(), shape, &layout) && PlaceAreas(layout, volume))
        return true;
    // The first bytes of the FAT, after one reserved sector, are the media
    // byte and 0xFF 0xFF. A one-sided layout may lie on a two-sided image
    // whose second head is empty, as a parameter block's may.
    ReadFatSector(disk, *volume, 1, sector.data(), &record);
    if (!record.found || sector[1] != 0xFF || sector[2] != 0xFF) return false;
    const auto* known =
        std::find_if(std::begin(kMediaLayouts), std::end(kMediaLayouts), [&](const MediaLayout& k) {
            return k.media == sector[0] && k.layout.sectorSize == size &&
                   k.layout.sectorsPerTrack == shape.sectorsPerTrack &&
                   k.layout.heads <= shape.heads;
        });
    return known != std::end(kMediaLayouts) && PlaceAreas(known->layout, volume);
}

// Reads every copy of the FAT as far as its entries reach (the rest of a
// copy holds no cluster, and fsck.fat compares the copies no further); the
// first whose sectors are all good copies is the table.
void ReadFatCopies(D88Image& disk, DiskFiles* files, FatVolume* volume) {
    const FatLayout& layout = volume->layout;
    const int entries = volume->clusterCount + kFirstDataCluster;
    const int usedBytes = (entries * 3 + 1) / 2;
    const int usedSectors = (usedBytes + layout.sectorSize - 1) / layout.sectorSize;
    std::vector<std::vector<unsigned char>> copies(static_cast<std::size_t>(layout.fatCopies));
    std::vector<bool> good(copies.size(), true);
    for (int copy = 0; copy < layout.fatCopies; ++copy) {
        std::vector<unsigned char>& bytes = copies[static_cast<std::size_t>(copy)];
        bytes.resize(static_cast<std::size_t>(usedSectors) *
                     static_cast<std::size_t>(layout.sectorSize));
        for (int i = 0; i < usedSectors; ++i) {
            RunSector record{};
            ReadFatSector(disk, *volume, layout.reservedSectors + copy * layout.sectorsPerFat + i,
                          bytes.data() + static_cast<std::ptrdiff_t>(i) * layout.sectorSize,
                          &record);
            if (!IsGoodSector(record)) good[static_cast<std::size_t>(copy)] = false;
        }
        bytes.resize(static_cast<std::size_t>(usedBytes));
    }
    const int chosen = ChooseTableCopy(copies, good, files);
    volume->table = copies[static_cast<std::size_t>(chosen)];
    volume->fat.resize(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        volume->fat[static_cast<std::size_t>(i)] =
            FatEntry(copies[static_cast<std::size_t>(chosen)].data(), i);
    }
}

// What a table entry, the next cluster of a chain, stands for.
enum class Link { kNext, kEnd, kFree, kBad, kReserved, kPastTheDisk };

Link LinkOf(const FatVolume& volume, int next) {
    if (next >= kFatEndFirst) return Link::kEnd;
    if (next == kFatBad) return Link::kBad;
    if (next == kFatFree) return Link::kFree;
    if (next < kFirstDataCluster || next >= kFatReservedFirst) return Link::kReserved;
    return next < volume.clusterCount + kFirstDataCluster ? Link::kNext : Link::kPastTheDisk;
}

// The clusters of the chain from first into chain, as far as it goes: to
// its end mark, else to a cluster met before or one whose table entry says
// free, bad, reserved or past the disk (the cluster still read as the
// chain's), the first problem then set and false returned.
bool FollowChain(const FatVolume& volume, int first, std::vector<int>* chain, FsProblem* problem) {
    const Link start = LinkOf(volume, first);
    if (start != Link::kNext) {
        *problem = FsProblem(start == Link::kPastTheDisk ? ProblemKind::kChainStartsOff
                                                         : ProblemKind::kChainStartsReserved,
                             first);
        return false;
    }
    std::vector<bool> seen(volume.fat.size(), false);
    for (int cluster = first;;) {
        if (seen[static_cast<std::size_t>(cluster)]) {
            *problem = FsProblem(ProblemKind::kChainLoops, cluster);
            return false;
        }
        seen[static_cast<std::size_t>(cluster)] = true;
        chain->push_back(cluster);
        const int next = volume.fat[static_cast<std::size_t>(cluster)];
        switch (LinkOf(volume, next)) {
            case Link::kNext:
                cluster = next;
                continue;
            case Link::kEnd:
                return true;
            case Link::kFree:
                *problem = FsProblem(ProblemKind::kChainReachesFree, cluster);
                return false;
            case Link::kBad:
                *problem = FsProblem(ProblemKind::kChainReachesBad, cluster);
                return false;
            case Link::kReserved:
                *problem = FsProblem(ProblemKind::kChainReachesReserved, cluster);
                return false;
            case Link::kPastTheDisk:
                break;
        }
        *problem = FsProblem(ProblemKind::kChainLeaves, cluster, next);
        return false;
    }
}

struct Walker {
    D88Image& disk;
    DiskFiles* files;
    FatVolume* volume;
    std::vector<unsigned char> sector;
};

// Reads the sectors that hold an entry's bytes, bytes of them (all of the
// chain's for a folder: -1).
void ReadEntrySectors(Walker& w, DiskEntry* entry, std::int64_t bytes) {
    const FatLayout& layout = w.volume->layout;
    for (int cluster : entry->clusters) {
        for (int i = 0; i < layout.sectorsPerCluster && bytes != 0; ++i) {
            RunSector record{};
            ReadFatSector(w.disk, *w.volume, ClusterSector(*w.volume, cluster) + i, w.sector.data(),
                          &record);
            entry->sectors.push_back(record);
            if (bytes > 0) bytes = bytes > layout.sectorSize ? bytes - layout.sectorSize : 0;
        }
    }
}

// Follows the chain of entry index, about to be added, to its end, claims
// its clusters and reads the sectors of its size. A file's chain holds the
// clusters its size needs, no fewer and no more, as fsck.fat holds it.
void ClaimChain(Walker& w, int index, DiskEntry* entry) {
    const std::int64_t clusterSize = w.files->clusterSize;
    const auto needed = static_cast<int>((entry->size + clusterSize - 1) / clusterSize);
    const bool folder = entry->kind == EntryKind::kDirectory;
    FsProblem problem(ProblemKind::kChainEmpty);
    bool broke = !folder && entry->firstCluster == 0 && needed > 0;
    if (entry->firstCluster != 0)
        broke = !FollowChain(*w.volume, entry->firstCluster, &entry->clusters, &problem);
    if (ClaimClusters(w.files, &w.volume->owner, index, entry, &problem)) broke = true;
    const int got = static_cast<int>(entry->clusters.size());
    if (!folder && !broke && got != needed) {
        broke = true;
        problem = got < needed ? FsProblem(ProblemKind::kChainEnds, entry->clusters.back())
                               : FsProblem(ProblemKind::kChainRunsOn);
    }
    if (broke) {
        if (!folder) {
            problem.got = got;
            problem.needed = needed;
        }
        entry->problems.push_back(problem);
    }
    ReadEntrySectors(w, entry, folder ? -1 : static_cast<std::int64_t>(entry->size));
    entry->state = StateOfSectors(entry->sectors, !entry->problems.empty());
}

// Windows NT marks an 8.3 name whose stem or extension is all lower case
// with these bits of its case byte, and shows it so.
constexpr unsigned kLowerStem = 0x08;
constexpr unsigned kLowerExtension = 0x10;

std::string Lowered(std::string text, bool lower) {
    return lower ? AsciiLower(std::move(text)) : text;
}

std::string ShortName(const unsigned char* raw) {
    unsigned char name[8];
    std::memcpy(name, raw, 8);
    if (name[0] == kEntryStandsForE5) name[0] = kEntryDeleted;
    const std::string text = Lowered(TrimmedField(name, 8), (raw[kEntryCase] & kLowerStem) != 0);
    const std::string extension =
        Lowered(TrimmedField(raw + 8, 3), (raw[kEntryCase] & kLowerExtension) != 0);
    return extension.empty() ? text : text + "." + extension;
}

unsigned char ShortNameSum(const unsigned char* raw) {
    unsigned char sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) + raw[i]);
    return sum;
}

void AppendUtf8(unsigned code, std::string* out) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The long-name entries met since the last short entry.
struct LongName {
    std::vector<unsigned> units;  // UTF-16, in name order
    std::vector<EntryPlace> places;
    int expected = 0;  // the sequence number the next entry must carry
    unsigned char sum = 0;
    void Clear() {
        units.clear();
        places.clear();
        expected = 0;
    }
};

// Drops the long-name entries met since the last short entry, which belong
// to none: a problem of folder, named by the first of them.
void DropLongName(const Walker& w, int folder, LongName* name) {
    if (!name->places.empty()) {
        FsProblem orphan(ProblemKind::kOrphanLongName, name->places[0].sector,
                         name->places[0].offset);
        orphan.entry = folder;
        w.files->problems.push_back(orphan);
    }
    name->Clear();
}

void TakeLongPart(Walker& w, int folder, const unsigned char* raw, EntryPlace place,
                  LongName* name) {
    constexpr int kOffsets[kLongNameChars] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    const int sequence = raw[0] & 0x1F;
    if ((raw[0] & 0x40) != 0) {
        DropLongName(w, folder, name);
        name->units.assign(static_cast<std::size_t>(sequence) * kLongNameChars, 0xFFFF);
        name->expected = sequence;
        name->sum = raw[13];
    }
    if (sequence == 0 || sequence != name->expected || raw[13] != name->sum) {
        name->places.push_back(place);
        DropLongName(w, folder, name);
        return;
    }
    for (int i = 0; i < kLongNameChars; ++i) {
        name->units[static_cast<std::size_t>(sequence - 1) * kLongNameChars +
                    static_cast<std::size_t>(i)] = ReadLE16(raw + kOffsets[i]);
    }
    name->places.push_back(place);
    --name->expected;
}

// The long name when its entries were whole and belong to the short entry.
bool LongNameOf(const LongName& name, const unsigned char* raw, std::string* text) {
    if (name.units.empty() || name.expected != 0 || name.sum != ShortNameSum(raw)) return false;
    text->clear();
    for (std::size_t i = 0; i < name.units.size(); ++i) {
        unsigned unit = name.units[i];
        if (unit == 0 || unit == 0xFFFF) break;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < name.units.size()) {
            const unsigned low = name.units[i + 1];
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(unit, text);
    }
    return !text->empty();
}

void WalkFolder(Walker& w, const std::vector<int>& sectors, const std::string& prefix, int depth,
                int parent);

// Takes the entry at raw; returns false at the folder's end.
bool TakeFolderEntry(Walker& w, const unsigned char* raw, EntryPlace place,
                     const std::string& prefix, int depth, int parent, LongName* longName) {
    if (raw[0] == 0) {
        DropLongName(w, parent, longName);
        return false;
    }
    const unsigned attributes = raw[kEntryAttributes];
    if ((attributes & 0x3F) == kAttrLongName) {
        if (raw[0] != kEntryDeleted) TakeLongPart(w, parent, raw, place, longName);
        return true;
    }
    if (raw[0] == '.' && (raw[1] == ' ' || raw[1] == '.')) {
        DropLongName(w, parent, longName);
        return true;
    }
    DiskEntry entry;
    entry.rawName.assign(raw, raw + kEntryNameBytes);
    entry.shortName = ShortName(raw);
    entry.longName = raw[0] != kEntryDeleted && LongNameOf(*longName, raw, &entry.name);
    if (entry.longName) {
        entry.longEntries = longName->places;
        longName->Clear();
    }
    if (!entry.longName) entry.name = entry.shortName;
    DropLongName(w, parent, longName);
    entry.place = place;
    entry.depth = depth;
    entry.parent = parent;
    entry.attributes = attributes;
    entry.time = ReadLE16(raw + kEntryTime);
    entry.date = ReadLE16(raw + kEntryDate);
    entry.firstCluster = ReadLE16(raw + kEntryCluster);
    entry.size = static_cast<std::uint32_t>(ReadLE32(raw + kEntryFileSize));
    entry.kind = raw[0] == kEntryDeleted              ? EntryKind::kDeleted
                 : (attributes & kAttrVolume) != 0    ? EntryKind::kLabel
                 : (attributes & kAttrDirectory) != 0 ? EntryKind::kDirectory
                                                      : EntryKind::kFile;
    if (entry.kind == EntryKind::kLabel) entry.name = TrimmedField(raw, 11);
    entry.path = prefix + entry.name;
    const int index = static_cast<int>(w.files->entries.size());
    if (entry.kind == EntryKind::kFile || entry.kind == EntryKind::kDirectory)
        ClaimChain(w, index, &entry);
    w.files->entries.push_back(entry);
    if (entry.kind != EntryKind::kDirectory) return true;
    if (depth + 1 >= kMaxFolderDepth) {
        FsProblem deep(ProblemKind::kFolderTooDeep, kMaxFolderDepth);
        deep.entry = index;
        w.files->problems.push_back(deep);
        return true;
    }
    WalkFolder(w, FolderSectors(*w.volume, *w.files, index), entry.path + "/", depth + 1, index);
    return true;
}

// Whether raw, an entry of folder's first sector, is the '.' (slot 0) or
// '..' (slot 1) DOS writes there: a folder, naming the folder's own first
// cluster, or its folder's (0 for the root), as fsck.fat holds them.
bool IsDotEntry(const Walker& w, const unsigned char* raw, int folder, int slot) {
    const std::string name = slot == 0 ? ".          " : "..         ";
    const int parent =
        slot == 0 ? folder : w.files->entries[static_cast<std::size_t>(folder)].parent;
    const int cluster =
        parent < 0 ? 0 : w.files->entries[static_cast<std::size_t>(parent)].firstCluster;
    return std::memcmp(raw, name.data(), kEntryNameBytes) == 0 &&
           (raw[kEntryAttributes] & kAttrDirectory) != 0 &&
           ReadLE16(raw + kEntryCluster) == cluster;
}

void CheckDotEntries(const Walker& w, const unsigned char* first, int folder) {
    for (int slot = 0; slot < 2 && folder >= 0; ++slot) {
        if (IsDotEntry(w, first + static_cast<std::ptrdiff_t>(slot) * kFatEntrySize, folder, slot))
            continue;
        FsProblem dots(ProblemKind::kFolderDotsLie, slot);
        dots.entry = folder;
        w.files->problems.push_back(dots);
    }
}

void WalkFolder(Walker& w, const std::vector<int>& sectors, const std::string& prefix, int depth,
                int parent) {
    LongName longName;
    const int size = w.volume->layout.sectorSize;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    for (int logical : sectors) {
        RunSector record{};
        ReadFatSector(w.disk, *w.volume, logical, bytes.data(), &record);
        if (!IsGoodSector(record)) {
            FsProblem bad(ProblemKind::kFolderNotGood);
            bad.entry = parent;
            w.files->problems.push_back(bad);
        }
        if (logical == sectors.front()) CheckDotEntries(w, bytes.data(), parent);
        for (int offset = 0; offset + kFatEntrySize <= size; offset += kFatEntrySize) {
            if (!TakeFolderEntry(w, bytes.data() + offset, EntryPlace{logical, offset}, prefix,
                                 depth, parent, &longName))
                return;
        }
    }
    DropLongName(w, parent, &longName);
}

}  // namespace

void ReadFatSector(D88Image& disk, const FatVolume& volume, int logical, unsigned char* buf,
                   RunSector* record) {
    const SectorAddress at = FatSectorAddress(volume, disk.GetMediaType(), logical);
    ReadDiskSector(disk, at.track, at.c, at.h, at.r, at.n, buf, volume.layout.sectorSize, record);
}

std::vector<int> FolderSectors(const FatVolume& volume, const DiskFiles& files, int folder) {
    std::vector<int> sectors;
    if (folder < 0) {
        for (int i = 0; i < volume.rootSectors; ++i)
            sectors.push_back(volume.rootSector + i);
        return sectors;
    }
    for (int cluster : files.entries[static_cast<std::size_t>(folder)].clusters) {
        for (int i = 0; i < volume.layout.sectorsPerCluster; ++i)
            sectors.push_back(ClusterSector(volume, cluster) + i);
    }
    return sectors;
}

SectorAddress FatSectorAddress(const FatVolume& volume, int mediaType, int logical) {
    const int perTrack = volume.layout.sectorsPerTrack;
    const int heads = volume.layout.heads;
    const int c = logical / (perTrack * heads);
    const int h = (logical / perTrack) % heads;
    return SectorAddress{TrackOf(mediaType, c, h), c, h, logical % perTrack + 1, volume.sizeCode};
}

bool IsFreeCluster(const FatVolume& volume, int cluster) {
    return volume.fat[static_cast<std::size_t>(cluster)] == kFatFree &&
           volume.owner[static_cast<std::size_t>(cluster)] < 0;
}

int FatEntry(const unsigned char* table, int i) {
    const int at = i * 3 / 2;
    const int pair = table[at] | (table[at + 1] << 8);
    return (i & 1) != 0 ? pair >> 4 : pair & 0xFFF;
}

void SetFatEntry(unsigned char* table, int i, int value) {
    const int at = i * 3 / 2;
    if ((i & 1) != 0) {
        table[at] = static_cast<unsigned char>((table[at] & 0x0F) | ((value << 4) & 0xF0));
        table[at + 1] = static_cast<unsigned char>(value >> 4);
    } else {
        table[at] = static_cast<unsigned char>(value);
        table[at + 1] = static_cast<unsigned char>((table[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    }
}

bool LooksLikeFat12(D88Image& disk) {
    FatVolume volume;
    return FindLayout(disk, &volume);
}

bool ReadFat12(D88Image& disk, DiskFiles* files, FatVolume* volume) {
    *files = DiskFiles{};
    *volume = FatVolume{};
    if (!FindLayout(disk, volume)) return false;
    files->type = FsType::kFat12;
    files->image = disk.GetCurrentImage();
    files->sectorSize = volume->layout.sectorSize;
    files->clusterSize = volume->layout.sectorSize * volume->layout.sectorsPerCluster;
    files->clusters = volume->clusterCount;
    ReadFatCopies(disk, files, volume);
    volume->owner.assign(volume->fat.size(), -1);
    Walker w{disk, files, volume,
             std::vector<unsigned char>(static_cast<std::size_t>(files->sectorSize))};
    WalkFolder(w, FolderSectors(*volume, *files, -1), "", 0, -1);
    int freeClusters = 0;
    for (int c = kFirstDataCluster; c < volume->clusterCount + kFirstDataCluster; ++c)
        freeClusters += IsFreeCluster(*volume, c) ? 1 : 0;
    files->freeBytes = static_cast<std::int64_t>(freeClusters) * files->clusterSize;
    return true;
}
