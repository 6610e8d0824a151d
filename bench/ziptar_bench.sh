#!/usr/bin/env bash
# Packing through our ZIP and TAR libraries against zip -6 and tar czf on the same data:
# wall time, archive size and peak memory (maximum resident set size, /usr/bin/time -v).
#
#   bench/ziptar_bench.sh [build folder] [work folder]
#
# build folder: where bin/libzip32j.so, bin/libtar32.so and bench-bin/archiver_run were
# built (default build). work folder: where the data (bench/bench_data.py, about 200 MB)
# goes (default a new folder in /tmp); it is removed at the end.
source "$(dirname "$0")/bench_common.sh" ziptar-bench "$@"
require zip tar "$build/bin/libzip32j.so" "$build/bin/libtar32.so"
make_data

cd "$work/data"
echo "data: $(du -sb . | cut -f1) bytes"
measure "zip -6 -r"                "$work/ref.zip" zip -q -6 -r "$work/ref.zip" large.bin tree
measure "libzip32j (level 6)"      "$work/our.zip" "$run" "$build/bin/libzip32j.so" Zip \
  " -D -r -6  \"$work/our.zip\" \"$work/data/\" \"large.bin\" \"tree\" "
measure "tar czf"                  "$work/ref.tgz" tar czf "$work/ref.tgz" large.bin tree
measure "libtar32 -z (level 6)"    "$work/our.tgz" "$run" "$build/bin/libtar32.so" Tar \
  "c --use-directory=1 -z  -f \"$work/our.tgz\" -o \"$work/data/\" \"large.bin\" \"tree\" "
