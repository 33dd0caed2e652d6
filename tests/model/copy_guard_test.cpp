// The guard of every writer: a planned sector whose data reaches into any
// byte of a header that some walk reads changes that walk.
#include "model/copy_guard.h"

#include <gtest/gtest.h>

namespace {

TEST(CopyGuardTest, DataThatReachesAnyByteOfAHeaderChangesItsWalk) {
    const WalkHeaders headers = {{0, 3, 1000}, {1, 7, 5000}};
    const struct {
        const char* what;
        PlannedSector planned;
        int track;  // -1: no walk changes
    } cases[] = {
        {"ends just before the header", {900, 100}, -1},
        {"ends on its first byte", {900, 101}, 3},
        {"covers it whole", {990, 40}, 3},
        {"starts on its last byte", {1015, 10}, 3},
        {"starts just after it", {1016, 10}, -1},
        {"over the header of another image", {4990, 11}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WalkChange change{};
        const bool changed = FindWalkChange(headers, {{1, 1}, c.planned, {9000, 10}}, &change);
        EXPECT_EQ(changed, c.track >= 0);
        if (changed) {
            EXPECT_EQ(change.track, c.track);
            EXPECT_EQ(change.dataOffset, c.planned.dataOffset);
        }
    }
}

}  // namespace
