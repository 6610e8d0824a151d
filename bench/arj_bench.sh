#!/usr/bin/env bash
# Our ARJ library against the peers that read ARJ, on the same data (bench/bench_data.py,
# about 200 MB of text rows, random blocks and 2000 small files) packed by `arj` with
# method 1 (the LHA-style Huffman blocks) and method 4 (the fast coding):
#   extracting: libunarj32j against `arj x` and `7z x`: wall time and peak resident
#   memory, and every result compared with the original files.
#
#   bench/arj_bench.sh [build folder] [work folder]
#
# build folder: where bin/libunarj32j.so and bench-bin/archiver_run were built (default
# build). work folder: default a new folder in /tmp; it is removed at the end.
source "$(dirname "$0")/bench_common.sh" arj-bench "$@"
lib="$build/bin/libunarj32j.so"
require arj 7z "$lib"
make_data

cd "$work/data"
echo "data: $(du -sb --apparent-size . | cut -f1) bytes in $(find . -type f | wc -l) files"
for method in 1 4; do
  arc="$work/m$method.arj"
  arj a -y -r -m"$method" "$arc" large.bin tree >/dev/null
  echo "-- extracting an archive of method $method ($(stat -c %s "$arc") bytes)"
  measure "libunarj32j x"  "$work/out-ours" "$run" "$lib" Unarj \
    "x -c1 \"$arc\" \"$work/out-ours/\""
  measure "arj x"          "$work/out-arj" \
    sh -c 'mkdir "$1" && cd "$1" && exec arj x -y "$2"' sh "$work/out-arj" "$arc"
  measure "7z x"           "$work/out-7z" 7z x -y -o"$work/out-7z" "$arc"
  for out in out-ours out-arj out-7z; do
    diff -r "$work/data" "$work/$out" >/dev/null || { echo "$out differs from the data"; exit 1; }
  done
  echo "every extraction matches the data"
done
