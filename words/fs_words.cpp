#include "words/fs_words.h"

namespace {

std::string Cluster(int cluster) {
    return "cluster " + std::to_string(cluster);
}

std::string FatCopy(int copy) {
    return "FAT copy " + std::to_string(copy + 1);
}

std::string Folder(const std::string& path) {
    return "the folder " + (path.empty() ? std::string("/") : path);
}

// Where a chain broke off, after "its cluster chain ".
std::string ChainBreak(const FsProblem& p) {
    const std::string calls = ", which the FAT calls ";
    switch (p.kind) {
        case ProblemKind::kChainStartsOff:
            return "starts past the disk, at " + Cluster(p.cluster);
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
            return "leaves the disk at " + Cluster(p.cluster) + ", which points to " +
                   Cluster(p.to);
        case ProblemKind::kChainRunsInto:
            return "runs into the clusters of " + p.other + " at " + Cluster(p.cluster);
        case ProblemKind::kChainEmpty:
            return "is empty";
        case ProblemKind::kChainEnds:
            return "ends at " + Cluster(p.cluster);
        default:
            break;
    }
    return std::string();
}

}  // namespace

std::string ProblemText(const FsProblem& p) {
    switch (p.kind) {
        case ProblemKind::kTableCopyNotGood:
            return FatCopy(p.cluster) + " lies on a sector that is no good copy";
        case ProblemKind::kTableCopiesDiffer:
            return FatCopy(p.cluster) + " differs from " + FatCopy(p.to);
        case ProblemKind::kSharedCluster:
            return p.path + " and " + p.other + " share " + Cluster(p.cluster);
        case ProblemKind::kFolderNotGood:
            return Folder(p.path) + " lies on a sector that is no good copy";
        case ProblemKind::kFolderTooDeep:
            return p.path + " lies more than " + std::to_string(p.cluster) + " folders deep";
        case ProblemKind::kDirectorySectorNotGood:
            return "directory sector " + std::to_string(p.cluster) + " is no good copy";
        default:
            break;
    }
    std::string text = "its cluster chain " + ChainBreak(p);
    if (p.needed >= 0) {
        text += ", after " + std::to_string(p.got) + " of the " + std::to_string(p.needed) +
                " clusters its size needs";
    } else if (p.got >= 0) {
        text += ", after " + std::to_string(p.got) + (p.got == 1 ? " cluster" : " clusters");
    }
    return text;
}
