#!/usr/bin/env python3
"""Writes a large D88 file for the writers' memory and speed figures.

  big_disk.py forward|reversed|many IMAGES OUTPUT [BAD]

Each image has 164 tracks of 16 sectors of 64 KiB (172 MB); "reversed" lays
the tracks out in the opposite order of their table, so that a walk in track
order goes back through the file; "many" has 164 tracks of 256 sectors of
128 bytes (6 MB), in table order: the most headers a walk reads, but for
tracks 8 to 10, of 5 sectors of 1 KiB, where d88cut's PROG lies. With BAD, every
41st track's first sector has status 0xB0 and other bytes: the dump a merge
repairs from the first.
"""
import struct
import sys

TRACKS = 164
HEADER = 0x2B0
N = {0x80: 0, 0x400: 3, 0xFFF0: 6}  # the ID's size code of each sector size


def track_bytes(track, bad, sectors, size):
    parts = []
    for r in range(1, sectors + 1):
        broken = bad and track % 41 == 0 and r == 1
        head = struct.pack("<4BHBBB5xH", track // 2, track % 2, r & 0xFF, N[size], sectors, 0, 0,
                           0xB0 if broken else 0, size)
        fill = (track * 31 + r * 7 + (0x55 if broken else 0)) & 0xFF
        parts.append(head + bytes([fill]) * size)
    return b"".join(parts)


def geometry(order, track):
    """The number of sectors of a track and their size."""
    if order != "many":
        return 16, 0xFFF0
    return (5, 0x400) if 8 <= track <= 10 else (256, 0x80)


def main():
    order, images, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    bad = len(sys.argv) > 4
    with open(out, "wb") as f:
        for _ in range(images):
            laid = list(range(TRACKS))
            if order == "reversed":
                laid.reverse()
            table = [0] * TRACKS
            place = HEADER
            for track in laid:
                table[track] = place
                sectors, size = geometry(order, track)
                place += sectors * (16 + size)
            header = bytearray(HEADER)
            header[0:4] = b"BIG\0"
            struct.pack_into("<I", header, 0x1C, place)
            struct.pack_into("<164I", header, 0x20, *table)
            f.write(header)
            for track in laid:
                f.write(track_bytes(track, bad, *geometry(order, track)))


main()
