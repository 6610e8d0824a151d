#!/usr/bin/env python3
"""Writes a text-heavy tar of this machine's own files to the given path, cut to the given
number of MiB: C headers, documentation, manual pages and logs, taken a file from each
kind in turn so that any cut holds all four. Files stored gzipped (most manual pages and
many documents) are written expanded, as the text they hold. Files that cannot be read,
binary ones (a NUL in their first 4 KiB: login records, journals) and those over 64 MiB
are left out; the same machine always gives the same bytes.

    text_data.py OUTPUT MiB
"""
import gzip
import io
import os
import sys
import tarfile

out_path, mib = sys.argv[1], int(sys.argv[2])
limit = mib << 20
kinds = ["/usr/include", "/usr/share/doc", "/usr/share/man", "/var/log"]


def files(root):
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                yield path


def content(path):
    try:
        if os.path.getsize(path) > 64 << 20:
            return path, None
        with open(path, "rb") as f:
            data = f.read()
        if path.endswith(".gz"):
            path, data = path[:-3], gzip.decompress(data)
        return path, (None if b"\0" in data[:4096] else data)
    except (OSError, EOFError, gzip.BadGzipFile):
        return path, None


walks = [files(k) for k in kinds]
with open(out_path, "wb") as raw:
    tar = tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT)
    while walks and raw.tell() < limit:
        for walk in list(walks):
            path = next(walk, None)
            if path is None:
                walks.remove(walk)
                continue
            name, data = content(path)
            if data is None:
                continue
            info = tarfile.TarInfo(name.lstrip("/"))
            info.size = len(data)
            info.mtime = 0
            info.mode = 0o644
            tar.addfile(info, io.BytesIO(data))
    tar.close()
    raw.truncate(min(raw.tell(), limit))
