/*
 * Reads the N88 file system of 2D and 2DD disks into DiskFiles. The media type picks a layout,
 * which gives the system track; that track holds the directory in sectors 1 to 12 and three copies
 * of the FAT in 14 to 16. ReadN88 picks a FAT copy, counts the free clusters, then turns each used
 * directory slot into an entry, following the chain of those not killed and reading their sectors.
 * LooksLikeN88 makes the same test of layout and FAT without reading the directory.
 */
#include "filesystems/n88.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "disk/little_endian.h"
#include "disk/track_map.h"

namespace {

constexpr int kSectorSize = 256;
constexpr int kSizeCode = 1;
constexpr int kSectorsPerTrack = 16;
constexpr int kDirectorySectors = 12;
constexpr int kFirstFatSector = 14;
constexpr int kFatCopies = 3;
// The same count serves both layouts: 80 tracks of two clusters, or 160 tracks of one.
constexpr int kClusters = 160;
// A FAT byte below kClusters is a link to the next cluster; one from here up, as far as a cluster
// has sectors, ends the chain and says how many sectors of its last cluster are used.
constexpr int kLastClusterFirst = 0xC0;
constexpr int kReserved = 0xFE;
constexpr int kFree = 0xFF;
constexpr unsigned char kKilled = 0x00;
constexpr unsigned char kNeverUsed = 0xFF;
constexpr int kEntryAttributes = 9;
constexpr int kEntryCluster = 10;

// Where the file system lies on a disk of one media.
struct N88Layout {
    int media;
    int systemCylinder;
    int systemHead;
    int sectorsPerCluster;
};
constexpr N88Layout kLayouts[] = {{kMedia2D, 18, 1, 8}, {kMedia2DD, 40, 0, 16}};

// Null for media without a layout, which callers must test before they use it. The pointer is into
// the static table, so it can be kept.
const N88Layout* LayoutFor(int media) {
    const auto* layout = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                      [media](const N88Layout& s) { return s.media == media; });
    return layout != std::end(kLayouts) ? layout : nullptr;
}

// The track, and the first sector, of cluster.
int ClusterTrack(const N88Layout& layout, int cluster) {
    // With 8-sector clusters a track holds two: cluster 75 is on track 37 from sector 9, and
    // cluster 74 on the same track from sector 1.
    return layout.sectorsPerCluster == kSectorsPerTrack ? cluster : cluster / 2;
}
int ClusterFirstSector(const N88Layout& layout, int cluster) {
    return layout.sectorsPerCluster == kSectorsPerTrack || cluster % 2 == 0 ? 1 : 9;
}

void ReadOnTrack(D88Image& disk, int track, int r, unsigned char* buf, RunSector* record) {
    const int media = disk.GetMediaType();
    ReadDiskSector(disk, track, CylinderOf(media, track), HeadOf(media, track), r, kSizeCode, buf,
                   kSectorSize, record);
}

int SystemTrack(const D88Image& disk, const N88Layout& layout) {
    return TrackOf(disk.GetMediaType(), layout.systemCylinder, layout.systemHead);
}

// The FAT from its first copy that is all good copies; false when the
// system track's own clusters are not marked reserved in it.
bool ReadFat(D88Image& disk, const N88Layout& layout, std::vector<unsigned char>* fat,
             DiskFiles* files) {
    // The caller must have made sure that the track is not negative, since it also gives the index
    // into the FAT below.
    const int track = SystemTrack(disk, layout);
    std::vector<std::vector<unsigned char>> copies(kFatCopies);
    std::vector<bool> good(kFatCopies);
    for (int copy = 0; copy < kFatCopies; ++copy) {
        copies[static_cast<std::size_t>(copy)].resize(kSectorSize);
        RunSector record{};
        ReadOnTrack(disk, track, kFirstFatSector + copy,
                    copies[static_cast<std::size_t>(copy)].data(), &record);
        good[static_cast<std::size_t>(copy)] = IsGoodSector(record);
    }
    const auto chosen = static_cast<std::size_t>(ChooseTableCopy(copies, good, files));
    *fat = copies[chosen];
    // Only the first cluster of the track is tested. On track 37 with 8 sectors to a cluster that
    // is 37 * 16 / 8 = 74; with 16 the cluster number is the track's.
    const int firstSystemCluster = track * kSectorsPerTrack / layout.sectorsPerCluster;
    return (*fat)[static_cast<std::size_t>(firstSystemCluster)] == kReserved;
}

// What reading one image keeps as it goes: the FAT, and for each cluster the
// entry whose chain holds it, or -1.
struct N88Reader {
    D88Image& disk;
    const N88Layout& layout;
    std::vector<unsigned char> fat;
    std::vector<int> owner;
    DiskFiles* files;
};

// The clusters of a chain from first, as far as it goes, and how many
// sectors of the last are used; false when it broke off, as *problem says.
bool FollowChain(const N88Reader& r, int first, std::vector<int>* chain, int* lastUsed,
                 FsProblem* problem) {
    // Without this a chain that links back into itself would never end.
    std::vector<bool> seen(kClusters, false);
    *lastUsed = r.layout.sectorsPerCluster;
    // The directory's byte can be as high as 255, past the end of seen. Later links need no such
    // test, as only values below kClusters are followed.
    if (first >= kClusters) {
        *problem = FsProblem{ProblemKind::kChainStartsOff, first};
        return false;
    }
    for (int cluster = first;;) {
        if (seen[static_cast<std::size_t>(cluster)]) {
            *problem = FsProblem{ProblemKind::kChainLoops, cluster};
            return false;
        }
        seen[static_cast<std::size_t>(cluster)] = true;
        // Clusters are added as they are met, so a chain that breaks off still gives the caller
        // those before the break.
        chain->push_back(cluster);
        const int next = r.fat[static_cast<std::size_t>(cluster)];
        if (next < kClusters) {
            cluster = next;
            continue;
        }
        // 0xC5 means 5 sectors of the last cluster are used and 0xC0 none. With 8 sectors to a
        // cluster 0xC8 is the highest end mark; 0xC9 is reported as no cluster, and 0xA0 to 0xBF
        // as leaving the disk's range.
        if (next >= kLastClusterFirst && next <= kLastClusterFirst + r.layout.sectorsPerCluster) {
            *lastUsed = next - kLastClusterFirst;
            return true;
        }
        *problem = FsProblem{next < kLastClusterFirst ? ProblemKind::kChainLeaves
                             : next == kFree          ? ProblemKind::kChainReachesFree
                             : next == kReserved      ? ProblemKind::kChainReachesReserved
                                                      : ProblemKind::kChainReachesNoCluster,
                             cluster, next};
        return false;
    }
}

// The clusters and sectors of a file, and its size and load address from them.
void ReadChain(N88Reader& r, int index, DiskEntry* entry) {
    FsProblem problem{ProblemKind::kChainLoops};
    int lastUsed = 0;
    bool broke = !FollowChain(r, entry->firstCluster, &entry->clusters, &lastUsed, &problem);
    // Runs even when the chain broke off, so the clusters found before the break are put to the
    // same claim.
    if (ClaimClusters(r.files, &r.owner, index, entry, &problem)) broke = true;
    if (broke) {
        // A broken chain has no end mark to tell how much of its last cluster is used, so the
        // whole cluster is read.
        lastUsed = r.layout.sectorsPerCluster;
        problem.got = static_cast<int>(entry->clusters.size());
        entry->problems.push_back(problem);
    }
    const int count = static_cast<int>(entry->clusters.size());
    for (int i = 0; i < count; ++i) {
        const int c = entry->clusters[static_cast<std::size_t>(i)];
        // Every cluster but the last is read in full: three clusters of 8 with 5 used in the last
        // give 8 + 8 + 5 = 21 sectors, or 5376 bytes.
        const int used = i + 1 < count ? r.layout.sectorsPerCluster : lastUsed;
        for (int s = 0; s < used; ++s) {
            RunSector record{};
            unsigned char bytes[kSectorSize];
            ReadOnTrack(r.disk, ClusterTrack(r.layout, c), ClusterFirstSector(r.layout, c) + s,
                        bytes, &record);
            // A machine-code file's load address is the first two bytes of its first sector, low
            // byte first. The list is empty only then, so this has to come before the record is
            // added.
            if (entry->sectors.empty() && entry->type == N88Type::kMachine) {
                entry->load = static_cast<unsigned>(ReadLE16(bytes));
            }
            entry->sectors.push_back(record);
        }
    }
    // The FAT counts whole sectors, so the size is always a multiple of 256, whatever the file
    // really uses of its last sector.
    entry->size = static_cast<std::uint32_t>(entry->sectors.size()) * kSectorSize;
    entry->state = StateOfSectors(entry->sectors, !entry->problems.empty());
}

void AddEntry(N88Reader& r, const unsigned char* raw, EntryPlace place) {
    DiskEntry entry;
    // Six bytes of name and three of extension, kept as stored beside the trimmed text.
    entry.rawName.assign(raw, raw + 9);
    const std::string extension = TrimmedField(raw + 6, 3);
    entry.name = TrimmedField(raw, 6) + (extension.empty() ? "" : "." + extension);
    entry.shortName = entry.name;
    entry.place = place;
    entry.attributes = raw[kEntryAttributes];
    entry.firstCluster = raw[kEntryCluster];
    // Killing a file overwrites the first byte of its name, so a deleted entry's name is read
    // without its first character.
    entry.kind = raw[0] == kKilled ? EntryKind::kDeleted : EntryKind::kFile;
    // The BASIC bit is tested first and wins when both are set. ReadChain needs the type to decide
    // on a load address, so it is set before that call.
    entry.type = (entry.attributes & kN88AttrBasic) != 0     ? N88Type::kBasic
                 : (entry.attributes & kN88AttrMachine) != 0 ? N88Type::kMachine
                                                             : N88Type::kAscii;
    entry.path = entry.name;
    // The entry is not in the list yet, so the list's size is the index it is about to get, and
    // the one its clusters are claimed under. A deleted entry's chain is not followed, as its
    // clusters may have gone to other files.
    if (entry.kind == EntryKind::kFile)
        ReadChain(r, static_cast<int>(r.files->entries.size()), &entry);
    r.files->entries.push_back(entry);
}

}  // namespace

bool LooksLikeN88(D88Image& disk) {
    const N88Layout* layout = LayoutFor(disk.GetMediaType());
    std::vector<unsigned char> fat;
    // The order matters: the layout is tested before it is used, and the track before ReadFat
    // indexes with it.
    return layout != nullptr && SystemTrack(disk, *layout) >= 0 &&
           ReadFat(disk, *layout, &fat, nullptr);
}

bool ReadN88(D88Image& disk, DiskFiles* files) {
    *files = DiskFiles{};
    const N88Layout* layout = LayoutFor(disk.GetMediaType());
    std::vector<unsigned char> fat;
    if (layout == nullptr || SystemTrack(disk, *layout) < 0 || !ReadFat(disk, *layout, &fat, files))
        return false;
    // No cluster has an owner at first; chains claim theirs as the entries are read, in directory
    // order.
    N88Reader reader{disk, *layout, fat, std::vector<int>(kClusters, -1), files};
    files->type = FsType::kN88;
    files->image = disk.GetCurrentImage();
    files->sectorSize = kSectorSize;
    files->clusterSize = kSectorSize * layout->sectorsPerCluster;
    files->clusters = kClusters;
    int freeClusters = 0;
    for (int c = 0; c < kClusters; ++c)
        freeClusters += fat[static_cast<std::size_t>(c)] == kFree ? 1 : 0;
    // Ten free clusters of 8 sectors make 10 * 2048 = 20480 bytes.
    files->freeBytes = static_cast<std::int64_t>(freeClusters) * files->clusterSize;
    const int track = SystemTrack(disk, *layout);
    for (int r = 1; r <= kDirectorySectors; ++r) {
        unsigned char bytes[kSectorSize];
        RunSector record{};
        ReadOnTrack(disk, track, r, bytes, &record);
        // A sector that was found but is no good copy is reported and its entries are still read.
        if (!IsGoodSector(record))
            files->problems.push_back(FsProblem{ProblemKind::kDirectorySectorNotGood, r});
        // The zeros that stand for a sector the dump lacks are no entries.
        if (!record.found) continue;
        for (int offset = 0; offset < kSectorSize; offset += kN88EntrySize) {
            // The scan goes on past a slot never used, so entries after a gap are found too.
            if (bytes[offset] == kNeverUsed) continue;
            // The place holds the sector's ID on the system track, 1 to 12, not a number counted
            // from the start of the disk.
            AddEntry(reader, bytes + offset, EntryPlace{r, offset});
        }
    }
    return true;
}
