#!/usr/bin/env python3
"""d88fs against tools no one here wrote: disks made by mtools (mformat,
mmd, mcopy, mdel), made D88 by d88conv; d88fs's listing, files and writes
read back by mtools, sleuthkit (fls, istat) and fsck.fat -n.

    d88fs_oracles_test.py D88FS D88CONV D88LS

A tool that is not installed skips the cases that need it, except under
CI=true, where it is a failure.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

D88FS, D88CONV, D88LS = sys.argv[1:4]

# Each disk: mformat's arguments (or mkfs.fat's, after "mkfs.fat"), d88conv's
# geometry and media, and what is then done to the boot sector: its
# parameter block zeroed, as DOS 1.x and some PC-98 disks have none, or its
# total moved to the 32-bit field.
DISKS = [
    ("720K", ["-f", "720"], "80,2,9,512", "2DD", None),
    ("1.44M", ["-f", "1440"], "80,2,18,512", "2HD", None),
    ("PC-98 2HD", ["-t", "77", "-h", "2", "-s", "8", "-S", "3", "-M", "1024", "-r", "6", "-c", "1",
                   "-m", "0xFE"], "77,2,8,1024", "2HD", None),
    ("PC-98 2HD, no parameter block", ["-t", "77", "-h", "2", "-s", "8", "-S", "3", "-M", "1024",
                                       "-r", "6", "-c", "1", "-m", "0xFE"], "77,2,8,1024", "2HD", "zeroed"),
    ("160K DOS 1.x", ["-f", "160"], "40,1,8,512", "1D", "zeroed"),
    ("180K DOS 1.x", ["-f", "180"], "40,1,9,512", "1D", "zeroed"),
    ("320K DOS 1.x", ["-f", "320"], "40,2,8,512", "2D", "zeroed"),
    ("360K DOS 1.x", ["-f", "360"], "40,2,9,512", "2D", "zeroed"),
    ("1.2M, no parameter block", ["-f", "1200"], "80,2,15,512", "2HD", "zeroed"),
    # A media byte no layout stands for: only the parameter block says one.
    ("720K, its total in 32 bits", ["-f", "720", "-m", "0xF8"], "80,2,9,512", "2DD", "total32"),
    # mkfs.fat writes 16 sectors a track and 2 heads for these.
    ("160K by mkfs.fat", ["mkfs.fat", "160"], "40,1,8,512", "1D", None),
    ("320K by mkfs.fat", ["mkfs.fat", "320"], "40,2,8,512", "2D", None),
]
KATAKANA = "\uff79\uff9e\uff70\uff91.TXT"  # ｹﾞｰﾑ.TXT: JIS X 0201 in an 8.3 name
KATAKANA_TEXT = "ゲームの話".encode("cp932")


def need(*tools):
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing and os.environ.get("CI") == "true":
        raise AssertionError("CI needs " + ", ".join(missing))
    if missing:
        raise unittest.SkipTest("not installed: " + ", ".join(missing))


class Disk:
    """A disk made by mtools in a folder of its own, with the files of every case."""

    def __init__(self, folder, name, args, geometry, media, boot):
        self.folder = folder
        self.raw = os.path.join(folder, "disk.img")
        self.d88 = os.path.join(folder, "disk.d88")
        self.geometry = geometry
        self.media = media
        # Names go in as code page 932; they come out through their long
        # names, as this mtools appends a '_' to a name it copies out in 932.
        writing = os.path.join(folder, "mtoolsrc-932")
        reading = os.path.join(folder, "mtoolsrc")
        with open(writing, "w") as f:
            f.write("mtools_skip_check=1\ndefault_codepage=932\n")
        with open(reading, "w") as f:
            f.write("mtools_skip_check=1\n")
        self.env = dict(os.environ, MTOOLSRC=writing, LC_ALL="C.UTF-8")
        self.reading = dict(self.env, MTOOLSRC=reading)
        if args[0] == "mkfs.fat":
            subprocess.run(["mkfs.fat", "-C", self.raw, *args[1:]], check=True, capture_output=True)
        else:
            self.m("mformat", "-C", "-i", self.raw, *args, "::")
        cluster = self.cluster_size()
        files = {
            "EMPTY.TXT": b"",
            "ONE.BIN": bytes(i % 251 for i in range(cluster)),
            "A.BIN": b"a" * cluster,
            "B.BIN": b"b" * 100,
            KATAKANA: KATAKANA_TEXT,
            "Long name here.txt": b"a long name\n",
        }
        for name, data in files.items():
            self.put_file(name, data, "::" + name)
        self.m("mmd", "-i", self.raw, "::SUB")
        self.m("mmd", "-i", self.raw, "::SUB/INNER")
        self.put_file("DEEP.TXT", b"two folders down\n", "::SUB/INNER/DEEP.TXT")
        # Fragmented: a hole of one cluster, then a file of three.
        self.m("mdel", "-i", self.raw, "::A.BIN")
        self.put_file("FRAG.BIN", bytes((i * 7) % 256 for i in range(3 * cluster - 5)), "::FRAG.BIN")
        # mtools refuses a disk without a parameter block: it reads the one
        # made before the block was zeroed, and the raw of each D88 d88fs
        # writes gets the block back.
        self.oracle = self.raw
        self.block = None
        if boot == "total32":
            with open(self.raw, "r+b") as f:
                f.seek(0x13)
                total = f.read(2)
                f.seek(0x13)
                f.write(bytes(2))
                f.seek(0x20)
                f.write(total + bytes(2))
        if boot == "zeroed":
            with open(self.raw, "rb") as f:
                boot = bytearray(f.read())
            self.block = bytes(boot[0x0B:0x20])
            boot[0x0B:0x20] = bytes(0x20 - 0x0B)
            self.raw = os.path.join(folder, "zeroed.img")
            with open(self.raw, "wb") as f:
                f.write(boot)
        subprocess.run([D88CONV, "--geometry", geometry, "--media", media, "-o", self.d88, self.raw],
                       check=True, capture_output=True)

    def m(self, *args):
        env = self.env if args[0] in ("mformat", "mmd", "mcopy", "mdel") and "-s" not in args else self.reading
        return subprocess.run(list(args), check=True, capture_output=True, env=env).stdout

    def put_file(self, name, data, target):
        path = os.path.join(self.folder, "src-" + str(abs(hash(name))))
        with open(path, "wb") as f:
            f.write(data)
        self.m("mcopy", "-i", self.raw, path, target)

    def cluster_size(self):
        info = self.m("minfo", "-i", self.raw, "::").decode()
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        return int(fields["sector size"].split()[0]) * int(fields["cluster size"].split()[0])

    def raw_of(self, d88):
        raw = d88 + ".img"
        subprocess.run([D88CONV, "-f", "raw", "-o", raw, d88], check=True, capture_output=True)
        if self.block is not None:
            with open(raw, "r+b") as f:
                f.seek(0x0B)
                f.write(self.block)
        return raw


def fs(*args, cwd=None):
    return subprocess.run([D88FS, *args], capture_output=True, cwd=cwd)


def tree(folder):
    """Every file below folder: its path and bytes."""
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


class D88fsOraclesTest(unittest.TestCase):
    def setUp(self):
        need("mformat", "mcopy", "mmd", "mdel", "mdir", "minfo")
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def disks(self):
        made = []
        for name, args, geometry, media, boot in DISKS:
            if args[0] == "mkfs.fat":
                need("mkfs.fat")
            folder = os.path.join(self.dir.name, "".join(c if c.isalnum() else "_" for c in name))
            os.mkdir(folder)
            made.append((name, boot == "zeroed", Disk(folder, name, args, geometry, media, boot)))
        return made

    def mcopy_tree(self, disk, raw):
        out = os.path.join(disk.folder, "mcopy-" + os.path.basename(raw))
        os.mkdir(out)
        disk.m("mcopy", "-s", "-n", "-i", raw, "::*", out)
        # This mtools names the katakana file by its long name or, some runs,
        # by its 8.3 bytes in its own code page: its bytes say which it is,
        # and d88fs's name for it is checked against the bytes on the disk.
        files = tree(out)
        for path in [p for p, data in files.items() if data == KATAKANA_TEXT and p != KATAKANA]:
            files[KATAKANA] = files.pop(path)
        return files

    def test_files_sizes_and_sectors_are_mtools_and_sleuthkit(self):
        for name, zeroed, disk in self.disks():
            with self.subTest(disk=name):
                got = os.path.join(disk.folder, "got")
                result = fs("get", "-C", got, disk.d88)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                expected = self.mcopy_tree(disk, disk.oracle)
                self.assertEqual(tree(got), expected)
                self.assertIn(KATAKANA, expected)
                listing = [json.loads(line) for line in fs("ls", "-R", "--json", disk.d88).stdout.splitlines()]
                facts, entries = listing[0], listing[1:]
                self.assertEqual(facts["filesystem"], "fat12")
                self.assertEqual(facts["problems"], [])
                files = {e["path"]: e for e in entries if e["kind"] == "file"}
                self.assertEqual(files[KATAKANA]["name_raw"],
                                 KATAKANA.split(".")[0].encode("cp932").hex().upper() + "20202020545854")
                self.assertEqual({p: e["size"] for p, e in files.items()},
                                 {p: len(b) for p, b in expected.items()})
                if zeroed or shutil.which("istat") is None:
                    need("fls", "istat")
                    continue
                heads, sectors = (int(n) for n in disk.geometry.split(",")[1:3])
                inodes = {}
                for line in subprocess.run(["fls", "-r", "-p", disk.oracle], capture_output=True,
                                           check=True).stdout.decode().splitlines():
                    kind, rest = line.split(" ", 1)
                    inode, path = rest.split(":\t", 1)
                    if kind == "r/r":
                        inodes[path] = inode.strip("*")
                for path, entry in files.items():
                    if path not in inodes:
                        continue
                    stat = subprocess.run(["istat", disk.oracle, inodes[path]], capture_output=True,
                                          check=True).stdout.decode()
                    listed = stat.split("Sectors:", 1)[1].split() if "Sectors:" in stat else []
                    ours = [str((s["c"] * heads + s["h"]) * sectors + s["r"] - 1) for s in entry["sectors"]]
                    # istat lists a last cluster whole, what lies past the size as 0.
                    self.assertEqual(ours, [s for s in listed if s.isdigit() and s != "0"], path)
                self.assertLessEqual(set(files) - {KATAKANA}, set(inodes))

    def test_free_space_is_mdir_s(self):
        for name, zeroed, disk in self.disks():
            with self.subTest(disk=name):
                words = disk.m("mdir", "-i", disk.oracle, "::").decode().replace("\u202f", " ").split("\n")
                line = [w for w in words if "bytes free" in w][0]
                free = int("".join(ch for ch in line if ch.isdigit()))
                facts = json.loads(fs("ls", "--json", disk.d88).stdout.splitlines()[0])
                self.assertEqual(facts["free_bytes"], free)

    def test_put_and_rm_are_read_back_by_mtools_and_fsck(self):
        for name, zeroed, disk in self.disks():
            with self.subTest(disk=name):
                out = os.path.join(disk.folder, "out.d88")
                new = os.path.join(disk.folder, "new.bin")
                with open(new, "wb") as f:
                    f.write(bytes((i * 13) % 256 for i in range(5000)))
                steps = [
                    ("put", "-o", out, disk.d88, new),                       # new
                    ("put", "-o", out, out, new, "b.bin"),                   # replacing, in place
                    ("put", "-o", out, out, new, "SUB/INNER/NEW2.BIN"),      # into a folder
                    ("rm", "-o", out, out, "ONE.BIN", "Long name here.txt"),
                ]
                for step in steps:
                    result = fs(*step)
                    self.assertEqual(result.returncode, 0, (step, result.stderr))
                raw = disk.raw_of(out)
                with open(new, "rb") as f:
                    data = f.read()
                expected = self.mcopy_tree(disk, disk.oracle)
                for gone in ("ONE.BIN", "Long name here.txt"):
                    del expected[gone]
                expected["B.BIN"] = data
                expected["NEW.BIN"] = data
                expected[os.path.join("SUB", "INNER", "NEW2.BIN")] = data
                self.assertEqual({p.upper(): b for p, b in self.mcopy_tree(disk, raw).items()},
                                 {p.upper(): b for p, b in expected.items()})
                # Only sector data changed: every header reads as before.
                old = subprocess.run([D88LS, disk.d88], capture_output=True, check=True).stdout
                now = subprocess.run([D88LS, out], capture_output=True, check=True).stdout
                self.assertEqual(now.replace(out.encode(), b""), old.replace(disk.d88.encode(), b""))
                words = disk.m("mdir", "-i", raw, "::").decode().split("\n")
                free = int("".join(ch for ch in [w for w in words if "bytes free" in w][0] if ch.isdigit()))
                facts = json.loads(fs("ls", "--json", out).stdout.splitlines()[0])
                self.assertEqual(facts["free_bytes"], free)
                if shutil.which("fsck.fat") is None:
                    need("fsck.fat")
                    continue
                if not zeroed:
                    check = subprocess.run(["fsck.fat", "-n", raw], capture_output=True)
                    self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_a_put_into_a_full_folder_is_read_back_by_mtools_and_fsck(self):
        need("fsck.fat")
        for name, zeroed, disk in self.disks():
            if zeroed:
                continue
            with self.subTest(disk=name):
                # FULL's one cluster filled: ".", ".." and these, empty, so
                # that they take no cluster of a small disk.
                full = os.path.join(disk.folder, "full.img")
                shutil.copyfile(disk.raw, full)
                # In code page 932 mtools grows the folder early; in its own it
                # fills the one cluster first.
                plain = lambda *args: subprocess.run(list(args), check=True, capture_output=True,
                                                     env=disk.reading)
                plain("mmd", "-i", full, "::FULL")
                fillers = []
                for i in range(disk.cluster_size() // 32 - 2):
                    fillers.append(os.path.join(disk.folder, "F%d.TXT" % (10 + i)))
                    open(fillers[-1], "wb").close()
                plain("mcopy", "-i", full, *fillers, "::FULL/")
                d88 = os.path.join(disk.folder, "full.d88")
                subprocess.run([D88CONV, "--geometry", disk.geometry, "--media", disk.media, "-o", d88,
                                full], check=True, capture_output=True)
                clusters = lambda path: [json.loads(line)["clusters"] for line in
                                         fs("ls", "--json", path).stdout.splitlines()[1:]
                                         if json.loads(line)["path"] == "FULL"][0]
                self.assertEqual(clusters(d88), 1)
                src = os.path.join(disk.folder, "late.bin")
                with open(src, "wb") as f:
                    f.write(bytes((i * 5) % 256 for i in range(3000)))
                os.utime(src, (7271164800, 7271164800))  # 2200-06-01
                out = os.path.join(disk.folder, "out.d88")
                result = fs("put", "-o", out, d88, src, "FULL/x.")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, b"putting ... FULL/X\n")
                self.assertEqual(clusters(out), 2)
                raw = disk.raw_of(out)
                listing = disk.m("mdir", "-i", raw, "::FULL").decode()
                self.assertRegex(listing, r"\nX +3 ?000 2107-12-31 ")
                got = os.path.join(disk.folder, "got.bin")
                disk.m("mcopy", "-n", "-i", raw, "::FULL/X", got)
                with open(got, "rb") as a, open(src, "rb") as b:
                    self.assertEqual(a.read(), b.read())
                check = subprocess.run(["fsck.fat", "-n", raw], capture_output=True)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_a_full_disk_refuses_and_writes_nothing(self):
        for name, zeroed, disk in self.disks():
            with self.subTest(disk=name):
                big = os.path.join(disk.folder, "big.bin")
                with open(big, "wb") as f:
                    f.write(bytes(2 * 1024 * 1024))
                out = os.path.join(disk.folder, "out.d88")
                result = fs("put", "-o", out, disk.d88, big)
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr.decode(),
                                 r"^d88fs: no room for BIG.BIN on image 0: 2,097,152 bytes needed, [0-9,]+ free\n$")
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
