/*
 * Builds the listing samples with D88Builder, mostly by overriding table entries or sizes after
 * the tracks are in place.
 */
#include "tests/support/listing_fixtures.h"

#include "disk/d88_layout.h"

Bytes FlagsFile() {
    // Track 0's first header, read as table entry 160, is 0x10000: inside
    // this image, which the padding below makes larger than that.
    D88Builder flags("FLAGS", 0x00, kShortTableTracks);
    flags.SetWriteProtect(0x10);
    flags.AddTrack(0, {WithDensity({0, 0, 1, 0, Bytes(128, 0x01)}, kDensitySingle),
                       WithStatus({0, 0, 2, 3, Bytes(1024, 0x02)}, 0xB0),
                       Deleted({0, 0, 3, 3, Bytes(1024, 0x03)}),
                       WithDensity({0, 0, 4, 3, Bytes(1024, 0x04)}, 0x22),
                       {0, 0, 1, 0, Bytes(100, 0x05)},
                       {0, 0, 5, 3, Bytes(256, 0x06), 9}});
    const std::int32_t track0 = kMinTrackOffset;
    flags.SetTrackOffset(1, track0);
    flags.AddTrack(
        4, {WithDensity(Deleted(WithStatus({2, 0, 1, 3, Bytes(1024, 0x07)}, 0xA0)), kDensityHigh)});
    // 0x100 lies inside the header, where no track can start.
    flags.SetTrackOffset(3, 0x100);
    flags.AddBytes(Bytes(0x10000, 0));
    // Taken after the padding, so entries 2 and 5 point exactly at the image's end.
    flags.SetTrackOffset(2, flags.Size());
    flags.SetTrackOffset(5, flags.Size());
    Bytes loop = D88Builder("LOOP", 0x99).SetDiskSize(0).Build();
    return Join({flags.Build(), loop});
}

Bytes TrailingFile() {
    return Join({D88Builder("SMALL").AddTrack(0, {{0, 0, 1, 1, Bytes(256, 0x11)}}).Build(),
                 Bytes(100, 0xFF)});
}

// The image really has 688 + 16 + 256 = 960 bytes.
Bytes PastEndFile() {
    return D88Builder("CUT")
        .AddTrack(0, {{0, 0, 1, 1, Bytes(256, 0x22)}})
        .SetDiskSize(10000)
        .Build();
}
