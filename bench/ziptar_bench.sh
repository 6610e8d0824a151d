#!/usr/bin/env bash
# Packing through our ZIP and TAR libraries against zip -6 and tar czf on the same data:
# wall time, archive size and peak memory (maximum resident set size, /usr/bin/time -v).
#
#   bench/ziptar_bench.sh [build folder] [work folder]
#
# build folder: where bin/libzip32j.so, bin/libtar32.so and bench-bin/ziptar_run were
# built (default build). work folder: where the data (about 200 MB: one large file of
# mixed text and binary, and a tree of 2000 small files) goes (default a new folder in
# /tmp); it is removed at the end.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
work=${2:-$(mktemp -d /tmp/ziptar-bench.XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

for tool in /usr/bin/time zip tar python3; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/setup.sh)"; exit 1; }
done
run="$build/bench-bin/ziptar_run"
for f in "$run" "$build/bin/libzip32j.so" "$build/bin/libtar32.so"; do
  [ -e "$f" ] || { echo "missing $f (build ziptar_run, zip32j and tar32)"; exit 1; }
done

# The data: a 160 MB file of text rows and random blocks, and 2000 files of 20 KB.
python3 - "$work/data" <<'PY'
import os, random, sys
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
PY

# measure LABEL ARCHIVE COMMAND...: seconds, archive bytes and peak kilobytes.
measure() {
  local label=$1 archive=$2; shift 2
  local log="$work/time.log"
  rm -f "$archive"
  sync
  /usr/bin/time -v "$@" >/dev/null 2>"$log" || { echo "$label: failed"; cat "$log"; return 1; }
  local wall peak
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  printf '%-28s %10s s  %12d bytes  %8d KB peak\n' "$label" "$wall" "$(stat -c %s "$archive")" "$peak"
}

cd "$work/data"
echo "data: $(du -sb . | cut -f1) bytes"
measure "zip -6 -r"                "$work/ref.zip" zip -q -6 -r "$work/ref.zip" large.bin tree
measure "libzip32j (level 6)"      "$work/our.zip" "$run" "$build/bin/libzip32j.so" Zip \
  " -D -r -6  \"$work/our.zip\" \"$work/data/\" \"large.bin\" \"tree\" "
measure "tar czf"                  "$work/ref.tgz" tar czf "$work/ref.tgz" large.bin tree
measure "libtar32 -z (level 6)"    "$work/our.tgz" "$run" "$build/bin/libtar32.so" Tar \
  "c --use-directory=1 -z  -f \"$work/our.tgz\" -o \"$work/data/\" \"large.bin\" \"tree\" "
