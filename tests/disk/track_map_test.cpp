// The one rule that maps cylinder and head to a track table entry, at its
// edges: a head the media lacks, the table's last entry and the one past
// it, and both single-sided media.
#include <gtest/gtest.h>

#include "disk/track_map.h"

namespace {

TEST(TrackMapTest, EdgesOfTheTable) {
    const struct {
        int media;
        int c;
        int h;
        int track;  // -1: no entry
    } cases[] = {
        {kMedia2D, 0, 1, 1},     {kMedia2D, 0, 2, -1},    {kMedia2DD, 81, 1, 163},
        {kMedia2HD, 82, 0, -1},  {kMedia2D, -1, 0, -1},   {kMedia2D, 0, -1, -1},
        {kMedia1D, 0, 1, -1},    {kMedia1D, 163, 0, 163}, {kMedia1D, 164, 0, -1},
        {kMedia1DD, 0, 1, -1},   {kMedia1DD, 80, 0, 80},  {kMedia1DD, 163, 0, 163},
        {kMedia1DD, 164, 0, -1}, {0x50, 81, 1, 163},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("media " + std::to_string(c.media) + ", cylinder " + std::to_string(c.c) +
                     ", head " + std::to_string(c.h));
        EXPECT_EQ(TrackOf(c.media, c.c, c.h), c.track);
        if (c.track < 0) continue;
        EXPECT_EQ(CylinderOf(c.media, c.track), c.c);
        EXPECT_EQ(HeadOf(c.media, c.track), c.h);
    }
    EXPECT_EQ(HeadsOf(kMedia1DD), 1);
    EXPECT_EQ(HeadsOf(kMedia1D), 1);
    EXPECT_EQ(HeadsOf(kMedia2HD), 2);
}

}  // namespace
