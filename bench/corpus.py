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

The smoke corpus takes nothing from /usr: a small tree, text and random data,
all seeded, with sizes on and around the 2048-byte block, and a small case of
the same shape as the full one. No case has an empty folder.

  corpus.py [--smoke] FOLDER     makes FOLDER/src/CASE and FOLDER/zips/CASE-L.zip
"""
import argparse
import json
import os
import random
import re
import shutil
import stat
import subprocess
import sys

CASES = ("tree", "text", "random", "small")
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


def make(folder, smoke):
    settings = {"smoke": smoke, "limits": SMOKE if smoke else FULL, "version": 1}
    stamp_path = os.path.join(folder, "corpus.json")
    if os.path.exists(stamp_path):
        with open(stamp_path) as stamp:
            if json.load(stamp) == settings:
                return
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
    zips = os.path.join(folder, "zips")
    os.makedirs(zips, exist_ok=True)
    for case in CASES:
        stamp_times(os.path.join(src, case))
        for level in LEVELS:
            archive = os.path.join(zips, f"{case}-{level}.zip")
            subprocess.run(["zip", "-q", "-r", "-X", f"-{level}", archive, "."],
                           cwd=os.path.join(src, case), check=True)
    with open(stamp_path, "w") as stamp:
        json.dump(settings, stamp)


def main():
    parser = argparse.ArgumentParser(description="Makes the benchmark's corpus.")
    parser.add_argument("--smoke", action="store_true", help="the tiny corpus, nothing from /usr")
    parser.add_argument("folder")
    arguments = parser.parse_args()
    make(os.path.abspath(arguments.folder), arguments.smoke)


if __name__ == "__main__":
    sys.exit(main())
