/*
 * Builds disk images sector by sector in memory: RawToD88 turns a flat run of logical sectors into
 * a D88 file, and FatDisk and N88Disk lay out such runs for two file systems. Each disk class
 * formats an empty disk in its constructor. Its add methods then write data, allocation table and
 * directory entry straight into m_raw, taking clusters in rising order from m_nextCluster. The
 * setters overwrite single table or entry values afterwards, which lets a test bend a well-formed
 * disk.
 */
#include "tests/support/fs_images.h"

#include <algorithm>

// raw must hold every sector of shape, since the copy below is not bounds-checked. A track whose
// sectors are all missing is still added, with an empty list.
Bytes RawToD88(const Bytes& raw, const RawShape& shape, const Damage& damage) {
    D88Builder disk("FS", shape.media);
    int code = 0;
    // Finds the size code n for which 128 << n reaches the sector size: 512 gives 2, 1024 gives 3.
    while ((128 << code) < shape.size)
        ++code;
    for (int c = 0; c < shape.cylinders; ++c) {
        for (int h = 0; h < shape.heads; ++h) {
            std::vector<TestSector> sectors;
            for (int r = 1; r <= shape.sectors; ++r) {
                const int logical = (c * shape.heads + h) * shape.sectors + r - 1;
                if (damage.missing.count(logical) != 0) continue;
                const auto from = raw.begin() + static_cast<std::ptrdiff_t>(logical) * shape.size;
                TestSector sector{c, h, r, code, Bytes(from, from + shape.size)};
                const auto status = damage.status.find(logical);
                if (status != damage.status.end()) sector.status = status->second;
                if (damage.deleted.count(logical) != 0) sector = Deleted(sector);
                sectors.push_back(sector);
                // Pushed after status and mark are applied, so the copy carries the same damage as
                // the first.
                if (damage.repeated.count(logical) != 0) sectors.push_back(sector);
            }
            disk.AddTrack(c * shape.heads + h, sectors);
        }
    }
    return disk.Build();
}

namespace {

constexpr int kSector = 512;
constexpr int kFatStart = 1;
constexpr int kFatSectors = 3;
// Follows from the two FATs, sectors 1 to 6. The root's 112 entries of 32 bytes fill sectors 7 to
// 13, which is why SectorOf puts cluster 2 at 14.
constexpr int kRootStart = 7;

void Put16(Bytes& b, std::size_t at, int value) {
    b[at] = static_cast<unsigned char>(value);
    b[at + 1] = static_cast<unsigned char>(value >> 8);
}

}  // namespace

FatDisk::FatDisk() : m_raw(static_cast<std::size_t>(1440 * kSector), 0) {
    const unsigned char boot[] = {0xEB, 0x3C, 0x90, 'T', 'E', 'S', 'T', ' ', ' ', ' ', ' '};
    std::copy(std::begin(boot), std::end(boot), m_raw.begin());
    // The fields from here on, low byte first, describe the geometry that the constants above and
    // SectorOf assume, so they must change together.
    Put16(m_raw, 0x0B, kSector);
    m_raw[0x0D] = 2;
    Put16(m_raw, 0x0E, 1);
    m_raw[0x10] = 2;
    Put16(m_raw, 0x11, 112);
    Put16(m_raw, 0x13, 1440);
    m_raw[0x15] = 0xF9;
    Put16(m_raw, 0x16, kFatSectors);
    Put16(m_raw, 0x18, 9);
    Put16(m_raw, 0x1A, 2);
    m_raw[510] = 0x55;
    m_raw[511] = 0xAA;
    // Entries 0 and 1 are reserved in FAT12; the low byte of entry 0 repeats the media byte 0xF9.
    SetFat(0, 0xFF9);
    SetFat(1, 0xFFF);
}

// Two 12-bit entries share three bytes, so the neighbour's half of the shared byte must be kept.
// Setting cluster 5 to 0x123 puts 3 in the high half of FAT byte 7 and 0x12 in byte 8. value must
// fit in 12 bits.
void FatDisk::SetFat(int cluster, int value, int copy) {
    for (int k = 0; k < 2; ++k) {
        if (copy >= 0 && copy != k) continue;
        const std::size_t at =
            static_cast<std::size_t>((kFatStart + k * kFatSectors) * kSector + cluster * 3 / 2);
        if (cluster % 2 == 0) {
            m_raw[at] = static_cast<unsigned char>(value);
            m_raw[at + 1] = static_cast<unsigned char>((m_raw[at + 1] & 0xF0) | (value >> 8));
        } else {
            m_raw[at] = static_cast<unsigned char>((m_raw[at] & 0x0F) | (value << 4));
            m_raw[at + 1] = static_cast<unsigned char>(value >> 4);
        }
    }
}

// Reads the first copy only, so a value set with copy 1 does not show here.
int FatDisk::Fat(int cluster) const {
    const std::size_t at = static_cast<std::size_t>(kFatStart * kSector + cluster * 3 / 2);
    const int pair = m_raw[at] | (m_raw[at + 1] << 8);
    return cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
}

// 3000 bytes take three clusters, the last holding 952 bytes. An empty file gets no cluster and an
// entry that names cluster 0. Clusters passed in are chained in the order given and do not advance
// m_nextCluster, so they should be numbers that automatic allocation will not reach.
int FatDisk::AddFile(const std::string& name11, const Bytes& bytes, std::vector<int> clusters) {
    const int count = static_cast<int>((bytes.size() + 1023) / 1024);
    if (clusters.empty())
        for (int i = 0; i < count; ++i)
            clusters.push_back(m_nextCluster++);
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        SetFat(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0xFFF);
        const std::size_t from = i * 1024;
        const std::size_t length =
            std::min<std::size_t>(1024, bytes.size() - std::min(from, bytes.size()));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), length,
                    m_raw.begin() + static_cast<std::ptrdiff_t>(SectorOf(clusters[i]) * kSector));
    }
    AddEntry(name11, 0x20, clusters.empty() ? 0 : clusters[0], bytes.size());
    return clusters.empty() ? 0 : clusters[0];
}

// Returns the entry's byte offset in m_raw. Nothing checks for a full folder: the caller must stay
// within 112 entries in the root and 32 in a folder, "." and ".." included.
std::size_t FatDisk::AddEntry(const std::string& name11, int attributes, int cluster,
                              std::size_t size) {
    const int first = m_folder == 0 ? kRootStart : SectorOf(m_folder);
    const std::size_t entry =
        static_cast<std::size_t>(first * kSector + 32 * m_entries[m_folder]++);
    std::copy_n(name11.begin(), 11, m_raw.begin() + static_cast<std::ptrdiff_t>(entry));
    m_raw[entry + 11] = static_cast<unsigned char>(attributes);
    Put16(m_raw, entry + 22, (12 << 11) | (34 << 5));               // 12:34:00
    Put16(m_raw, entry + 24, ((1995 - 1980) << 9) | (4 << 5) | 1);  // 1995-04-01
    Put16(m_raw, entry + 26, cluster);
    Put16(m_raw, entry + 28, static_cast<int>(size & 0xFFFF));
    Put16(m_raw, entry + 30, static_cast<int>(size >> 16));
    return entry;
}

int FatDisk::AddFolder(const std::string& name11) {
    const int cluster = m_nextCluster++;
    SetFat(cluster, 0xFFF);
    const int parent = m_folder;
    // Must come before m_folder changes, so that this entry lands in the parent; the next two go
    // into the new folder. m_folder is then restored, and files reach the new folder only after
    // InFolder.
    AddEntry(name11, 0x10, cluster, 0);
    m_folder = cluster;
    AddEntry(".          ", 0x10, cluster, 0);
    AddEntry("..         ", 0x10, parent, 0);
    m_folder = parent;
    return cluster;
}

void FatDisk::AddDeleted(const std::string& name11) {
    m_raw[AddEntry(name11, 0x20, 0, 0)] = 0xE5;
}

// The system track is 37 for 40 cylinders and 80 otherwise. Both supported shapes come to 160
// clusters, of 8 or 16 sectors. The system track is marked 0xFE in each table: clusters 74 and 75
// on 2D, cluster 80 on 2DD.
N88Disk::N88Disk(const RawShape& shape)
    : m_systemTrack(shape.cylinders == 40 ? 18 * 2 + 1 : 40 * 2),
      m_perCluster(shape.cylinders == 40 ? 8 : 16),
      m_raw(static_cast<std::size_t>(shape.cylinders * shape.heads * 16 * 256), 0xFF) {
    const int clusters = 160;
    const int systemCluster = m_systemTrack * 16 / m_perCluster;
    for (int copy = 0; copy < 3; ++copy) {
        const std::size_t fat = static_cast<std::size_t>((m_systemTrack * 16 + 13 + copy) * 256);
        for (int c = 0; c < 256; ++c)
            m_raw[fat + static_cast<std::size_t>(c)] = c < clusters ? 0xFF : 0x00;
        for (int c = systemCluster; c < systemCluster + 16 / m_perCluster; ++c)
            m_raw[fat + static_cast<std::size_t>(c)] = 0xFE;
    }
}

// With 8 sectors a cluster, two clusters share a track: cluster 5 starts at sector 2 * 16 + 8 =
// 40. With 16 it starts at 80.
int N88Disk::SectorOfCluster(int cluster, int i) const {
    const int track = m_perCluster == 16 ? cluster : cluster / 2;
    const int first = m_perCluster == 16 || cluster % 2 == 0 ? 0 : 8;
    return track * 16 + first + i;
}

int N88Disk::AddFile(const std::string& name6, const std::string& ext3, int attribute,
                     const Bytes& bytes, bool killed) {
    const int sectors = static_cast<int>((bytes.size() + 255) / 256);
    const int count = (sectors + m_perCluster - 1) / m_perCluster;
    const int first = m_nextCluster;
    for (int k = 0; k < count; ++k) {
        const int cluster = m_nextCluster++;
        // The last cluster's table entry holds 0xC0 plus the sectors used in it. On 2D, 3000 bytes
        // make 12 sectors: cluster 2 holds 3, and cluster 3 holds 0xC4.
        const int used = k + 1 < count ? 0 : sectors - k * m_perCluster;
        for (int copy = 0; copy < 3; ++copy) {
            const std::size_t fat =
                static_cast<std::size_t>((m_systemTrack * 16 + 13 + copy) * 256);
            m_raw[fat + static_cast<std::size_t>(cluster)] =
                static_cast<unsigned char>(k + 1 < count ? cluster + 1 : 0xC0 + used);
        }
        for (int i = 0; i < m_perCluster; ++i) {
            const std::size_t from = static_cast<std::size_t>((k * m_perCluster + i) * 256);
            if (from >= bytes.size()) break;
            const std::size_t length = std::min<std::size_t>(256, bytes.size() - from);
            std::copy_n(
                bytes.begin() + static_cast<std::ptrdiff_t>(from), length,
                m_raw.begin() + static_cast<std::ptrdiff_t>(SectorOfCluster(cluster, i) * 256));
        }
    }
    const std::size_t entry =
        static_cast<std::size_t>(m_systemTrack * 16 * 256 + 16 * m_nextEntry++);
    std::copy_n(name6.begin(), 6, m_raw.begin() + static_cast<std::ptrdiff_t>(entry));
    std::copy_n(ext3.begin(), 3, m_raw.begin() + static_cast<std::ptrdiff_t>(entry + 6));
    m_raw[entry + 9] = static_cast<unsigned char>(attribute);
    m_raw[entry + 10] = static_cast<unsigned char>(first);
    // Only the name's first byte is cleared; the table chain and the data stay in place.
    if (killed) m_raw[entry] = 0x00;
    return first;
}

void N88Disk::SetFat(int cluster, int value) {
    for (int copy = 0; copy < 3; ++copy)
        m_raw[static_cast<std::size_t>(SystemSector(14 + copy) * 256 + cluster)] =
            static_cast<unsigned char>(value);
}

// entry counts from 0 in the order of the AddFile calls, killed files included.
void N88Disk::SetFirstCluster(int entry, int cluster) {
    m_raw[static_cast<std::size_t>(SystemSector(1) * 256 + 16 * entry + 10)] =
        static_cast<unsigned char>(cluster);
}
