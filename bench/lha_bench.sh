#!/usr/bin/env bash
# Our LHA library against the reference tools on the same data (bench/bench_data.py,
# about 200 MB of text rows, random blocks and 2000 small files):
#   packing: libunlha32 (-lh5-) against jlha (-lh5-, level 2 headers) and gzip -6 of a tar
#            of the same files: wall time, output size and peak resident memory;
#   extracting our archive: libunlha32 against lhasa, and both results compared with the
#            original files.
#
#   bench/lha_bench.sh [build folder] [work folder]
#
# build folder: where bin/libunlha32.so and bench-bin/archiver_run were built (default
# build). work folder: default a new folder in /tmp; it is removed at the end.
source "$(dirname "$0")/bench_common.sh" lha-bench "$@"
lib="$build/bin/libunlha32.so"
require jlha lhasa gzip tar "$lib"
make_data

cd "$work/data"
tar cf "$work/data.tar" large.bin tree
echo "data: $(du -sb --apparent-size . | cut -f1) bytes in $(find . -type f | wc -l) files"
echo "-- packing"
measure "libunlha32 a -r1 (-lh5-)"  "$work/our.lzh" "$run" "$lib" Unlha \
  "a -r1 -x1 \"$work/our.lzh\" \"$work/data/\" \"large.bin\" \"tree\""
measure "jlha c2o5 (-lh5-)"         "$work/ref.lzh" jlha c2o5q "$work/ref.lzh" large.bin tree
measure "gzip -6 (tar of the data)" "$work/ref.gz" \
  sh -c 'exec gzip -6 -c "$1" >"$2"' sh "$work/data.tar" "$work/ref.gz"

echo "-- extracting the libunlha32 archive"
measure "libunlha32 x"              "$work/out-ours" "$run" "$lib" Unlha \
  "x \"$work/our.lzh\" \"$work/out-ours/\" \"*\""
measure "lhasa x"                   "$work/out-lhasa" \
  sh -c 'mkdir "$1" && exec lhasa "xqw=$1" "$2"' sh "$work/out-lhasa" "$work/our.lzh"
for out in out-ours out-lhasa; do
  diff -r "$work/data" "$work/$out" >/dev/null || { echo "$out differs from the data"; exit 1; }
done
echo "both extractions match the data"
