#!/usr/bin/env python3
"""Writes a large D88 file for the writers' memory and speed figures.

  big_disk.py forward|reversed IMAGES OUTPUT [BAD]

Each image has 164 tracks of 16 sectors of 64 KiB (172 MB); "reversed" lays
the tracks out in the opposite order of their table, so that a walk in track
order goes back through the file. With BAD, every 41st track's first sector
has status 0xB0 and other bytes: the dump a merge repairs from the first.
"""
import struct
import sys

TRACKS, SECTORS, SIZE = 164, 16, 0xFFF0
HEADER = 0x2B0


def track_bytes(track, bad):
    parts = []
    for r in range(1, SECTORS + 1):
        broken = bad and track % 41 == 0 and r == 1
        head = struct.pack("<4BHBBB5xH", track // 2, track % 2, r, 6, SECTORS, 0, 0,
                           0xB0 if broken else 0, SIZE)
        fill = (track * 31 + r * 7 + (0x55 if broken else 0)) & 0xFF
        parts.append(head + bytes([fill]) * SIZE)
    return b"".join(parts)


def main():
    order, images, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    bad = len(sys.argv) > 4
    length = TRACKS * SECTORS * (16 + SIZE)
    with open(out, "wb") as f:
        for _ in range(images):
            laid = list(range(TRACKS))
            if order == "reversed":
                laid.reverse()
            table = [0] * TRACKS
            for place, track in enumerate(laid):
                table[track] = HEADER + place * (length // TRACKS)
            header = bytearray(HEADER)
            header[0:4] = b"BIG\0"
            struct.pack_into("<I", header, 0x1C, HEADER + length)
            struct.pack_into("<164I", header, 0x20, *table)
            f.write(header)
            for track in laid:
                f.write(track_bytes(track, bad))


main()
