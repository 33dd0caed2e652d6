/*
 * Turns file system problems and d88fs's refusals into English, mostly as strings that the caller
 * prints. ProblemText is the way in for a problem: it words the kinds about FAT copies, folders
 * and shared clusters itself and leaves the others to ChainText, which puts the entry's name
 * before ChainBreak's phrase and cluster counts after it. Names go in exactly as given, so the
 * caller must have made them fit to show. Only the two Print functions write anything, to standard
 * error, and no state is kept between calls.
 */
#include "words/fs_words.h"

#include <cstdio>
#include <string>

namespace {

std::string Cluster(int cluster) {
    return "cluster " + std::to_string(cluster);
}

std::string FatCopy(int copy) {
    // Copies are numbered from 0 in a problem and from 1 in the text: 0 gives "FAT copy 1".
    return "FAT copy " + std::to_string(copy + 1);
}

// Where a chain broke off, after "its cluster chain ".
std::string ChainBreak(const FsProblem& p, const std::string& other) {
    const std::string calls = ", which the FAT calls ";
    switch (p.kind) {
        case ProblemKind::kChainStartsOff:
            return "starts past the disk, at " + Cluster(p.cluster);
        case ProblemKind::kChainStartsReserved:
            return "starts at " + Cluster(p.cluster) + ", which holds no data";
        case ProblemKind::kChainLoops:
            return "loops back to " + Cluster(p.cluster);
        case ProblemKind::kChainReachesFree:
            return "reaches " + Cluster(p.cluster) + calls + "free";
        case ProblemKind::kChainReachesBad:
            return "reaches " + Cluster(p.cluster) + calls + "bad";
        case ProblemKind::kChainReachesReserved:
            return "reaches " + Cluster(p.cluster) + calls + "reserved";
        case ProblemKind::kChainReachesNoCluster:
            return "reaches " + Cluster(p.cluster) + calls + "no cluster";
        case ProblemKind::kChainLeaves:
            // Here cluster is the last one on the disk and to is the number its FAT entry holds.
            return "leaves the disk at " + Cluster(p.cluster) + ", which points to " +
                   Cluster(p.to);
        case ProblemKind::kChainRunsInto:
            return "runs into the clusters of " + other + " at " + Cluster(p.cluster);
        case ProblemKind::kChainEmpty:
            return "is empty";
        case ProblemKind::kChainEnds:
            return "ends at " + Cluster(p.cluster);
        // A chain that runs on ends up here, to be worded by its two counts, and so would a kind
        // that has no case above.
        default:
            break;
    }
    // With got 5 and needed 3: "holds 5 clusters, where its size needs 3".
    return "holds " + std::to_string(p.got) + " clusters, where its size needs " +
           std::to_string(p.needed);
}

// An empty name drops the "NAME: " prefix, so the text starts at "its cluster chain".
std::string ChainText(const FsProblem& p, const std::string& name, const std::string& other) {
    std::string text =
        (name.empty() ? "" : name + ": ") + "its cluster chain " + ChainBreak(p, other);
    // ChainBreak has already given both counts for this kind; going on would say them twice.
    if (p.kind == ProblemKind::kChainRunsOn) return text;
    // A negative count means there is none to tell. Got 1 and needed 3 give ", after 1 of the 3
    // clusters its size needs"; got 1 and needed -1 give ", after 1 cluster"; with both negative
    // nothing is added.
    if (p.needed >= 0) {
        text += ", after " + std::to_string(p.got) + " of the " + std::to_string(p.needed) +
                " clusters its size needs";
    } else if (p.got >= 0) {
        text += ", after " + std::to_string(p.got) + (p.got == 1 ? " cluster" : " clusters");
    }
    return text;
}

}  // namespace

// The kind decides what the problem's numbers mean: cluster may be a cluster, a FAT copy, a depth
// limit, a directory slot or a sector, and to a cluster, a FAT copy or a byte offset. Read them
// only under the matching case.
std::string ProblemText(const FsProblem& p, const std::string& name, const std::string& other) {
    const std::string noGood = " lies on a sector that is no good copy";
    switch (p.kind) {
        case ProblemKind::kTableCopyNotGood:
            return FatCopy(p.cluster) + noGood;
        case ProblemKind::kTableCopiesDiffer:
            return FatCopy(p.cluster) + " differs from " + FatCopy(p.to);
        case ProblemKind::kSharedCluster:
            return name + " and " + other + " share " + Cluster(p.cluster);
        // The roles are swapped against the other folder cases: other is the folder that loops,
        // and name owns the clusters it runs into.
        case ProblemKind::kFolderLoops:
            return "the folder " + other + " holds itself: it runs into the clusters of " + name +
                   " at " + Cluster(p.cluster);
        case ProblemKind::kFolderNotGood:
            return "the folder " + name + noGood;
        case ProblemKind::kFolderTooDeep:
            return name + " lies more than " + std::to_string(p.cluster) + " folders deep";
        // Slot 0 is the '.' entry, which should lead to the folder itself; any other value is
        // worded as '..' in the second slot.
        case ProblemKind::kFolderDotsLie:
            return "the folder " + name + " has no " + (p.cluster == 0 ? "'.'" : "'..'") +
                   " entry for " + (p.cluster == 0 ? "itself" : "its folder") + " in its " +
                   (p.cluster == 0 ? "first" : "second") + " slot";
        case ProblemKind::kOrphanLongName:
            return "the folder " + name + " holds a long name that belongs to no entry (sector " +
                   std::to_string(p.cluster) + ", offset " + std::to_string(p.to) + ")";
        case ProblemKind::kDirectorySectorNotGood:
            return "directory sector " + std::to_string(p.cluster) + " is no good copy";
        // Each kind without a case above is taken for a chain's, so a new kind that is not about a
        // chain needs its own case here.
        default:
            break;
    }
    return ChainText(p, name, other);
}

// Both counts come as text because the caller has already formatted them, separators included.
std::string ShortChainText(const std::string& held, const std::string& size) {
    return "its chain holds " + held + " of its " + size + " bytes; only those are written";
}

std::string ProblemLine(const std::string& text) {
    return "problem: " + text + "\n";
}

// The text is passed as an argument, not as the format, since a shown name may hold '%' (a byte
// escaped as %XX). The line end is added here, so text should carry none.
void PrintFsMessage(const char* program, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", program, text.c_str());
}

void PrintFsWarning(const char* program, const std::string& name, const std::string& text) {
    std::fprintf(stderr, "%s: warning: %s: %s\n", program, name.c_str(), text.c_str());
}

std::string NoFolderText(int image, const std::string& file, const std::string& name) {
    return "image " + std::to_string(image) + " of " + file + " has no folder " + name;
}

std::string NoFileText(int image, const std::string& file, const std::string& name) {
    return "image " + std::to_string(image) + " of " + file + " has no file " + name;
}

namespace {

// The ID is given in the order c,h,r,n, then the track it was looked for on, which need not equal
// c.
std::string SectorText(const SectorAddress& at) {
    return "sector " + std::to_string(at.c) + "," + std::to_string(at.h) + "," +
           std::to_string(at.r) + "," + std::to_string(at.n) + " of track " +
           std::to_string(at.track);
}

}  // namespace

std::string MissingSectorText(const SectorAddress& at) {
    return SectorText(at) + " is missing";
}

std::string ShortSectorText(const SectorAddress& at, int bytes, int size) {
    return SectorText(at) + " is short (" + std::to_string(bytes) + " of " + std::to_string(size) +
           " bytes)";
}

std::string UnknownCommandText(const std::string& command) {
    return "unknown command " + command;
}

// last is the highest number allowed, not the count: for 64 images it is 63.
std::string BadImageText(int last, const std::string& value) {
    return "-i takes an image number from 0 to " + std::to_string(last) + ", not " + value;
}

std::string BadTypeText(const std::string& value) {
    return "-t takes fat12, n88 or auto, not " + value;
}

// Unlike BadImageText this takes the count, so image 5 of a file with one image reads "holds no
// image 5 (it holds 1)".
std::string NoImageText(const std::string& file, int image, int count) {
    return file + " holds no image " + std::to_string(image) + " (it holds " +
           std::to_string(count) + ")";
}

std::string NoFileSystemText(int image, const std::string& file) {
    return "image " + std::to_string(image) + " of " + file +
           " holds no file system d88fs reads (FAT12, N88-DISK BASIC)";
}

// why is appended as a C string and must not be null.
std::string CannotCreateText(const std::string& path, const char* why) {
    return "cannot create " + path + ": " + why;
}

std::string CannotWriteText(const std::string& path, const char* why) {
    return "cannot write " + path + ": " + why;
}

std::string GettingLine(const std::string& path) {
    return "getting ... " + path;
}
