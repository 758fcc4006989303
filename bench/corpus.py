#!/usr/bin/env python3
"""The benchmark's corpus, the same on every run: four sources and two ZIP
archives of each (zip -9 and zip -0).

  tree    real files from /usr: a walk in sorted order that takes every
          regular file up to FILE_CAP bytes whose path Windows can hold as it
          is, until TREE_FILES files or TREE_BYTES bytes; every file gets the
          same modification time
  text    text-like bytes: lines of words drawn from a seeded vocabulary with
          Zipf-like frequencies
  random  seeded random bytes (incompressible)
  small   many small files: SMALL_GROUPS folders of SMALL_FOLDERS folders
          each, every one holding SMALL_FILES text-like files of 1 to
          SMALL_CAP - 1 bytes, cut from one seeded text
  debian  a real tree held in from outside this machine: the Debian source
          package of DEBIAN, fetched once into the cache (CACHE), checked
          against its pinned SHA-256 sums and unpacked with dpkg-source; its
          files taken as the tree's are (names Windows can hold, one of names
          that differ only in case), every one with the same time

The smoke corpus takes nothing from /usr or the network: a small tree, text
and random data, all seeded, with sizes on and around the 2048-byte block, and
a small case of the same shape as the full one. No case has an empty folder.

  corpus.py [--smoke] FOLDER     makes FOLDER/src/CASE and FOLDER/zips/CASE-L.zip
                                 (the debian case with the full corpus only)
"""
import argparse
import hashlib
import json
import os
import random
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

SMOKE_CASES = ("tree", "text", "random", "small")
CASES = SMOKE_CASES + ("debian",)
LEVELS = ("9", "0")
FIXED_MTIME = 1591012800  # 2020-06-01 12:00:00 UTC
FULL = {"tree_files": 3000, "tree_bytes": 150_000_000, "file_cap": 1 << 20,
        "text_bytes": 100_000_000, "random_bytes": 100_000_000,
        "small_groups": 20, "small_folders": 10, "small_files": 26}
SMOKE = {"tree_files": 40, "text_bytes": 300_000, "random_bytes": 200_000,
         "small_groups": 2, "small_folders": 3, "small_files": 6}
SMALL_CAP = 4096
SAFE_COMPONENT = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9_.+-]*$")
DEVICES = {"CON", "PRN", "AUX", "NUL", "CLOCK$"} | {f"{d}{n}" for d in ("COM", "LPT") for n in range(1, 10)}
MAX_NAME = 120  # well inside the 200-byte name and 260-character path limits
# Pinned: the same tree on every run. Many small files in deep folders:
# 4,628 of its 4,760 files kept, 96 MB, in 331 folders up to eight deep.
# deb.debian.org keeps a version while a Debian release carries it;
# VELLOX_DEBIAN_MIRROR points elsewhere (a snapshot.debian.org archive URL)
# once it is gone.
DEBIAN = {
    "package": "python3.11 3.11.2-6+deb12u6",
    "pool": "main/p/python3.11",
    "dsc": "python3.11_3.11.2-6+deb12u6.dsc",
    "files": {  # name: SHA-256
        "python3.11_3.11.2-6+deb12u6.dsc": "69294da4e6f6551a48924610fb9f660f03e0c52f9d653afac27a18e4b05ca7f0",
        "python3.11_3.11.2.orig.tar.gz": "2411c74bda5bbcfcddaf4531f66d1adc73f247f529aee981b029513aefdbf849",
        "python3.11_3.11.2-6+deb12u6.debian.tar.xz": "35139070c56095690503166248ea5a8eb90e53704eba137e3decbb0ec2bc01ec",
    },
    "folder": "python3.11-3.11.2",
}
DEBIAN_MIRROR = os.environ.get("VELLOX_DEBIAN_MIRROR", "http://deb.debian.org/debian")
CACHE = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "vellox-bench")
EVERYTHING = {"tree_files": float("inf"), "tree_bytes": float("inf"), "file_cap": float("inf")}


class CorpusError(Exception):
    pass


def cases(smoke):
    """The cases of the smoke corpus or of the full one."""
    return SMOKE_CASES if smoke else CASES


def windows_safe(relative):
    for part in relative.split("/"):
        if not SAFE_COMPONENT.match(part) or part.endswith("."):
            return False
        if part.split(".")[0].upper() in DEVICES:
            return False
    return len(relative) <= MAX_NAME


def select_tree(limits, root="/usr"):
    """Sorted walk; the first files that fit. Paths that differ only in case
    would be one file on Windows: the second one is left out."""
    chosen, total, folded = [], 0, set()
    for folder, folders, files in os.walk(root):
        folders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, os.path.dirname(root))
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if not stat.S_ISREG(info.st_mode) or info.st_size > limits["file_cap"]:
                continue
            if not windows_safe(relative) or not os.access(path, os.R_OK):
                continue
            prefixes = ["/".join(relative.lower().split("/")[:i + 1]) for i in range(relative.count("/") + 1)]
            if prefixes[-1] in folded:
                continue
            if total + info.st_size > limits["tree_bytes"]:
                return chosen
            chosen.append((path, relative))
            folded.update(prefixes)
            total += info.st_size
            if len(chosen) >= limits["tree_files"]:
                return chosen
    return chosen


def copy_tree(chosen, destination):
    for path, relative in chosen:
        target = os.path.join(destination, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(path, target)


def seeded_bytes(generator, size):
    return generator.randbytes(size)


def text_like(generator, size):
    """Words of 2 to 10 letters, chosen with weights 1/rank, in lines."""
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    vocabulary = []
    for _ in range(4000):
        length = generator.randint(2, 10)
        vocabulary.append("".join(generator.choices(letters, weights=range(26, 0, -1), k=length)))
    cumulative, running = [], 0.0
    for rank in range(1, len(vocabulary) + 1):
        running += 1.0 / rank
        cumulative.append(running)
    pieces, produced = [], 0
    while produced < size:
        words = generator.choices(vocabulary, cum_weights=cumulative, k=min(100_000, size // 4 + 12))
        lines = [" ".join(words[i:i + 12]).capitalize() + ".\n" for i in range(0, len(words), 12)]
        chunk = "".join(lines).encode("ascii")
        pieces.append(chunk)
        produced += len(chunk)
    return b"".join(pieces)[:size]


def smoke_tree(destination):
    """Folders two deep; files of sizes that matter to 2048-byte blocks."""
    generator = random.Random(7)
    sizes = [0, 1, 2047, 2048, 2049, 4096, 4096 + 17, 65536, 70001, 150_000]
    for index in range(SMOKE["tree_files"]):
        folder = os.path.join(destination, "smoke", f"part{index % 4}", f"sub{index % 3}")
        os.makedirs(folder, exist_ok=True)
        size = sizes[index % len(sizes)]
        if index % 2 == 0:
            content = text_like(generator, size) if size else b""
        else:
            content = seeded_bytes(generator, size)
        with open(os.path.join(folder, f"file{index:02d}.dat"), "wb") as out:
            out.write(content)


def small_files(destination, limits):
    """small/gNN/fNN/NNNN.txt: 5,200 files in 200 folders in the full corpus.
    Sizes are uniform below SMALL_CAP, so that most files take two blocks."""
    generator = random.Random(3)
    count = limits["small_groups"] * limits["small_folders"] * limits["small_files"]
    sizes = [generator.randint(1, SMALL_CAP - 1) for _ in range(count)]
    text = text_like(generator, sum(sizes))
    offset = index = 0
    for group in range(limits["small_groups"]):
        for folder in range(limits["small_folders"]):
            for _ in range(limits["small_files"]):
                path = os.path.join(destination, "small", f"g{group:02d}", f"f{folder:02d}", f"{index:04d}.txt")
                write_file(path, text[offset:offset + sizes[index]])
                offset += sizes[index]
                index += 1


def write_file(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(content)


def stamp_times(folder):
    for current, folders, files in os.walk(folder):
        for name in files + folders:
            os.utime(os.path.join(current, name), (FIXED_MTIME, FIXED_MTIME))


def fetch(name):
    """The path of `name` in the cache, fetched from the mirror's pool when
    it is not there yet; its SHA-256 checked either way."""
    wanted = DEBIAN["files"][name]
    path = os.path.join(CACHE, name)
    if not os.path.exists(path):
        os.makedirs(CACHE, exist_ok=True)
        url = f"{DEBIAN_MIRROR}/pool/{DEBIAN['pool']}/{name}"
        partial = path + ".part"
        try:
            with urllib.request.urlopen(url, timeout=60) as response, open(partial, "wb") as out:
                shutil.copyfileobj(response, out)
        except (urllib.error.URLError, OSError) as error:
            if os.path.exists(partial):
                os.unlink(partial)
            raise CorpusError(f"cannot fetch {url}: {getattr(error, 'reason', error)}; the debian case needs the "
                              f"network once (kept in {CACHE}), or VELLOX_DEBIAN_MIRROR set to a mirror that has it")
        os.replace(partial, path)
    hasher = hashlib.sha256()
    with open(path, "rb") as data:
        while chunk := data.read(1 << 20):
            hasher.update(chunk)
    if hasher.hexdigest() != wanted:
        os.unlink(path)
        raise CorpusError(f"{path}: SHA-256 {hasher.hexdigest()}, not the pinned {wanted}; removed, fetch again")
    return path


def debian_tree(destination):
    """The pinned source package unpacked, its files chosen as the tree's are;
    returns the counts the bench describes it by."""
    for name in DEBIAN["files"]:
        fetch(name)
    with tempfile.TemporaryDirectory(dir=os.path.dirname(destination)) as scratch:
        unpacked = os.path.join(scratch, DEBIAN["folder"])
        result = subprocess.run(["dpkg-source", "--no-check", "-x", os.path.join(CACHE, DEBIAN["dsc"]), unpacked],
                                cwd=scratch, capture_output=True, text=True)
        if result.returncode != 0:
            output = (result.stdout + result.stderr).strip()
            raise CorpusError(f"dpkg-source -x {DEBIAN['dsc']} failed: {output[-400:]}")
        unpacked_files = sum(len(files) for _, _, files in os.walk(unpacked))
        chosen = select_tree(EVERYTHING, unpacked)
        copy_tree(chosen, destination)
    return {"unpacked_files": unpacked_files, "files": len(chosen),
            "folders": sum(1 for _ in os.walk(destination)) - 1,
            "depth": max(relative.count("/") for _, relative in chosen)}


def zip_case(folder, case):
    src = os.path.join(folder, "src", case)
    zips = os.path.join(folder, "zips")
    os.makedirs(zips, exist_ok=True)
    stamp_times(src)
    for level in LEVELS:
        archive = os.path.join(zips, f"{case}-{level}.zip")
        if os.path.exists(archive):
            os.unlink(archive)
        subprocess.run(["zip", "-q", "-r", "-X", f"-{level}", archive, "."], cwd=src, check=True)


def held_in(folder):
    """What the debian case was made from (None before it was made)."""
    path = os.path.join(folder, "debian.json")
    if not os.path.exists(path):
        return None
    with open(path) as stamp:
        return json.load(stamp)


def make_debian(folder):
    """The debian case, made apart from the others, from the cache or the
    network: only its own stamp decides, and only the cases that need it ask
    for it."""
    made = held_in(folder)
    if made is not None and made["package"] == DEBIAN["package"]:
        return
    src = os.path.join(folder, "src", "debian")
    shutil.rmtree(src, ignore_errors=True)
    os.makedirs(os.path.dirname(src), exist_ok=True)
    counts = debian_tree(src)
    zip_case(folder, "debian")
    with open(os.path.join(folder, "debian.json"), "w") as stamp:
        json.dump(dict(counts, package=DEBIAN["package"]), stamp)


def make(folder, smoke):
    settings = {"smoke": smoke, "limits": SMOKE if smoke else FULL, "version": 1}
    stamp_path = os.path.join(folder, "corpus.json")
    made = False
    if os.path.exists(stamp_path):
        with open(stamp_path) as stamp:
            made = json.load(stamp) == settings
    if not made:
        make_generated(folder, smoke, settings)
        with open(stamp_path, "w") as stamp:
            json.dump(settings, stamp)


def make_generated(folder, smoke, settings):
    """Every case but debian (which make_debian adds)."""
    shutil.rmtree(folder, ignore_errors=True)
    src = os.path.join(folder, "src")
    limits = settings["limits"]
    if smoke:
        smoke_tree(os.path.join(src, "tree"))
    else:
        copy_tree(select_tree(limits), os.path.join(src, "tree"))
    write_file(os.path.join(src, "text", "text.txt"), text_like(random.Random(1), limits["text_bytes"]))
    write_file(os.path.join(src, "random", "random.bin"), seeded_bytes(random.Random(2), limits["random_bytes"]))
    small_files(os.path.join(src, "small"), limits)
    for case in SMOKE_CASES:
        zip_case(folder, case)


def main():
    parser = argparse.ArgumentParser(description="Makes the benchmark's corpus.")
    parser.add_argument("--smoke", action="store_true", help="the tiny corpus, nothing from /usr")
    parser.add_argument("folder")
    arguments = parser.parse_args()
    try:
        make(os.path.abspath(arguments.folder), arguments.smoke)
        if not arguments.smoke:
            make_debian(os.path.abspath(arguments.folder))
    except CorpusError as error:
        print(f"corpus: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
