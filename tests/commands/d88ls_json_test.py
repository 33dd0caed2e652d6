#!/usr/bin/env python3
"""d88ls --json read back with Python's own JSON parser.

    d88ls_json_test.py D88LS WRITE_LISTING_FIXTURES
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

D88LS = sys.argv[1]
WRITE_FIXTURES = sys.argv[2]
D88DIFF = sys.argv[3] if len(sys.argv) > 3 else None


class D88lsJsonTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        subprocess.run([WRITE_FIXTURES, self.dir.name], check=True)

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def listing(self, *paths):
        result = subprocess.run([D88LS, "--json", *paths], capture_output=True, check=True)
        self.assertEqual(result.stderr, b"")
        lines = result.stdout.decode("utf-8").split("\n")
        self.assertEqual(lines[-1], "", "every object ends its line")
        return [json.loads(line) for line in lines[:-1]]

    def test_flags_file(self):
        (listing,) = self.listing(self.path("flags.d88"))
        self.assertEqual(listing["path"], self.path("flags.d88"))
        self.assertEqual(listing["size"], os.path.getsize(self.path("flags.d88")))
        self.assertEqual(listing["notes"], [])
        images = listing["images"]
        self.assertEqual(len(images), 64)

        flags = images[0]
        self.assertEqual(
            {k: flags[k] for k in ("index", "offset", "name", "name_hex", "media", "media_label",
                                   "write_protect", "disk_size", "table_entries", "plausible",
                                   "notes")},
            {"index": 0, "offset": 0, "name": "FLAGS", "name_hex": "464C414753", "media": 0,
             "media_label": "2D", "write_protect": 0x10, "disk_size": 70900,
             "table_entries": 160, "plausible": True, "notes": []})
        tracks = {t["track"]: t for t in flags["tracks"]}
        self.assertEqual(sorted(tracks), [0, 1, 4])
        self.assertEqual(tracks[1], {"track": 1, "offset": 0x2A0, "same_as": 0})
        sectors = tracks[0]["sectors"]
        self.assertFalse(tracks[0]["more"])
        self.assertEqual(
            [(s["r"], s["status"], s["deleted"], s["density"], s["repeat"]) for s in sectors],
            [(1, 0, 0, 0x40, False), (2, 0xB0, 0, 0, False), (3, 0, 0x10, 0, False),
             (4, 0, 0, 0x22, False), (1, 0, 0, 0, True), (5, 0, 0, 0, False)])
        self.assertEqual(sectors[4]["data_size"], 100)
        # A read of the ID gets the first copy; the copy itself holds its own.
        self.assertEqual(sectors[4]["read_size"], 128)
        self.assertEqual(sectors[4]["held_size"], 100)
        self.assertEqual([s["sector_count"] for s in sectors], [6, 6, 6, 6, 6, 9])
        self.assertEqual(sectors[0]["reserved"], "0000000000")
        self.assertEqual(
            [(s["flags"], s["state"]) for s in sectors],
            [(["fm"], "ok"), (["st=B0"], "bad"), (["del"], "deleted"), (["dens=22"], "ok"),
             (["rep", "short"], "short"), (["count=9", "short"], "short")])
        self.assertEqual(tracks[0]["walks_into"], 4)
        self.assertEqual(tracks[4]["walks_into"], None)
        self.assertEqual(sectors[1]["data_offset"] - sectors[0]["data_offset"], 16 + 128)
        bad = tracks[4]["sectors"][0]
        self.assertEqual((bad["c"], bad["h"], bad["r"], bad["n"], bad["status"], bad["density"]),
                         (2, 0, 1, 3, 0xA0, 1))
        self.assertEqual((bad["flags"], bad["state"]), (["st=A0", "del"], "bad"))

        loop = images[1]
        self.assertEqual(loop["media_label"], None)
        self.assertFalse(loop["plausible"])
        self.assertEqual(loop["tracks"], [])
        self.assertEqual(len(loop["notes"]), 3)
        self.assertEqual(images[2], {"index": 2, "offset": 70900, "same_as": 1})

    def test_several_files_one_object_each(self):
        listings = self.listing(self.path("trailing.d88"), self.path("past-end.d88"))
        self.assertEqual([l["notes"] for l in listings], [["100 bytes after the last image"], []])
        self.assertEqual(len(listings[1]["images"][0]["notes"]), 1)

    def test_names_and_paths_that_are_not_utf8(self):
        name = os.fsencode(self.dir.name) + b"/\xff\x83\x74.d88"
        with open(self.path("trailing.d88"), "rb") as source, open(name, "wb") as copy:
            copy.write(source.read())
        (listing,) = self.listing(name)
        self.assertEqual(listing["path"], self.dir.name + "/\ufffd\ufffdt.d88")


class D88diffJsonTest(unittest.TestCase):
    def test_differences_then_a_summary(self):
        if D88DIFF is None:
            self.skipTest("no d88diff given")
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([WRITE_FIXTURES, folder], check=True)
            a, b = os.path.join(folder, "flags.d88"), os.path.join(folder, "trailing.d88")
            result = subprocess.run([D88DIFF, "--json", a, b], capture_output=True)
        self.assertEqual(result.returncode, 1)
        lines = result.stdout.decode("utf-8").split("\n")
        self.assertEqual(lines[-1], "")
        objects = [json.loads(line) for line in lines[:-1]]
        summary = objects[-1]
        self.assertEqual((summary["a"], summary["b"]), (a, b))
        sectors = [o for o in objects[:-1] if "class" in o]
        counted = sum(v for k, v in summary["summary"].items() if k not in ("equal", "images_in_one"))
        self.assertEqual(len(sectors), counted)
        self.assertEqual(summary["summary"]["images_in_one"], 63)
        for o in sectors:
            for side in ("a", "b"):
                if o[side] is not None:
                    self.assertEqual(len(o[side]["sha256"]), 64)
        # A header's difference carries the text line's words, as a sector's does.
        self.assertIn({"image": 0, "field": "name", "a": "FLAGS", "b": "SMALL",
                       "text": 'name "FLAGS" vs "SMALL"'}, objects)
        self.assertIn({"image": 1, "only_in": "A", "text": "only in A"}, objects)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
