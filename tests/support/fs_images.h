// File systems laid out in code for the tests, from the published layouts and
// nothing of the product: a FAT12 720K disk and N88-DISK BASIC 2D and 2DD
// disks, as raw bytes, and a raw image made a D88 one, its sectors damaged as
// a test asks.
#ifndef D88_TESTS_SUPPORT_FS_IMAGES_H
#define D88_TESTS_SUPPORT_FS_IMAGES_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/d88_builder.h"

struct RawShape {
    int cylinders;
    int heads;
    int sectors;
    int size;
    int media;  // the D88 media byte
};
constexpr RawShape kShape720K{80, 2, 9, 512, 0x10};
constexpr RawShape kShape144M{80, 2, 18, 512, 0x20};
constexpr RawShape kShapePc98{77, 2, 8, 1024, 0x20};
constexpr RawShape kShapeN88_2D{40, 2, 16, 256, 0x00};
constexpr RawShape kShapeN88_2DD{80, 2, 16, 256, 0x10};

// What a test does to the sectors of a raw image, by logical sector number
// (cylinder, head, sector in order).
struct Damage {
    std::map<int, int> status;
    std::set<int> missing;
    std::set<int> deleted = {};   // a deleted data mark
    std::set<int> repeated = {};  // a second copy of its ID, after it
};

Bytes RawToD88(const Bytes& raw, const RawShape& shape, const Damage& damage = {});

// A FAT12 720K disk: 2 sectors a cluster, 2 FATs of 3 sectors, 112 root
// entries; files in the root, or in folders of one cluster (32 entries).
class FatDisk {
  public:
    FatDisk();
    // A file named name11 (the 11 bytes of its 8.3 name) of bytes, in the
    // clusters given, or in the next free ones; returns its first cluster.
    int AddFile(const std::string& name11, const Bytes& bytes, std::vector<int> clusters = {});
    // A folder of one cluster, "." and ".." in it; returns its cluster.
    int AddFolder(const std::string& name11);
    // An entry DOS deleted: first byte 0xE5, no cluster.
    void AddDeleted(const std::string& name11);
    // Where the entries added from now on go: the folder at cluster, 0 the root.
    void InFolder(int cluster) { m_folder = cluster; }
    void SetFat(int cluster, int value, int copy = -1);  // -1: both copies
    int Fat(int cluster) const;
    // The first logical sector of cluster.
    static int SectorOf(int cluster) { return 14 + (cluster - 2) * 2; }
    const Bytes& Raw() const { return m_raw; }

  private:
    // The next entry of the folder entries go to, filled in as name11 with
    // attributes, a date of 1995-04-01 12:34, cluster and size.
    std::size_t AddEntry(const std::string& name11, int attributes, int cluster, std::size_t size);
    Bytes m_raw;
    int m_nextCluster = 2;
    int m_folder = 0;
    std::map<int, int> m_entries;  // of each folder, by its cluster
};

// An N88-DISK BASIC disk: system track, three FATs, files in whole clusters
// from cluster 2 on.
class N88Disk {
  public:
    explicit N88Disk(const RawShape& shape);
    // attribute 0x00 ASCII, 0x01 machine code, 0x80 BASIC; killed: the
    // entry's first byte 0x00. Returns the file's first cluster.
    int AddFile(const std::string& name6, const std::string& ext3, int attribute,
                const Bytes& bytes, bool killed = false);
    void SetFat(int cluster, int value);  // in all three copies
    void SetFirstCluster(int entry, int cluster);
    // The logical sector of the system track's sector r (1 to 16).
    int SystemSector(int r) const { return m_systemTrack * 16 + r - 1; }
    const Bytes& Raw() const { return m_raw; }

  private:
    int SectorOfCluster(int cluster, int i) const;
    int m_systemTrack;
    int m_perCluster;
    Bytes m_raw;
    int m_nextCluster = 2;
    int m_nextEntry = 0;
};

#endif
