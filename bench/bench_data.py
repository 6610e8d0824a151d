#!/usr/bin/env python3
"""Writes the archiver benchmarks' data set (about 200 MB) into the given folder:
large.bin, 160 MB of text rows with every fourth megabyte random, and tree/, 2000 text
files of about 20 KB. The same seed always gives the same bytes."""
import os
import random
import sys

root = sys.argv[1]
os.makedirs(os.path.join(root, "tree"), exist_ok=True)
rng = random.Random(20261216)
with open(os.path.join(root, "large.bin"), "wb") as f:
    for block in range(160):
        if block % 4 == 3:
            f.write(rng.randbytes(1 << 20))
        else:
            rows = b"".join(b"row %d value %d of the report\n" % (block * 40000 + i, rng.randrange(10**6))
                            for i in range(36000))
            f.write(rows[: 1 << 20].ljust(1 << 20, b"."))
for i in range(2000):
    with open(os.path.join(root, "tree", "f%04d.txt" % i), "wb") as f:
        f.write((b"file %d line\n" % i) * 1500)
