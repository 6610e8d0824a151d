#!/usr/bin/env bash
# 7z packing: lib7-zip32.so (through its SevenZip entry) against `7z a` on the same data,
# a mix of text and incompressible files (default 64 MiB). Prints time, peak memory and
# archive size of each, and checks both archives with `7z t`.
# Usage: bench/more_7z.sh [build folder] [MiB]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mib=${2:-64}
lib="$PWD/$build/bin/lib7-zip32.so"
[ -f "$lib" ] || { echo "missing $lib (build the sevenzip32 target)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/data/text" "$dir/data/bin"
half=$((mib / 2))
python3 - "$dir/data" "$half" <<'PY'
import os, sys, random
root, half = sys.argv[1], int(sys.argv[2])
random.seed(7)
words = ["archive", "schedule", "card", "worker", "compress", "folder", "entry", "line"]
for i in range(8):
    with open(f"{root}/text/t{i}.txt", "w") as f:
        size = 0
        while size < half * 1024 * 1024 // 8:
            line = " ".join(random.choice(words) for _ in range(12)) + f" {size}\r\n"
            f.write(line)
            size += len(line)
    with open(f"{root}/bin/b{i}.bin", "wb") as f:
        f.write(os.urandom(half * 1024 * 1024 // 8))
PY
cat > "$dir/pack.py" <<'PY'
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
out = ctypes.create_string_buffer(65536)
rc = lib.SevenZip(None, f'u -ms=off "-o{sys.argv[3]}/" "{sys.argv[2]}" text bin'.encode(), out, 65536)
sys.exit(rc)
PY
run() { # label, command...
  local label=$1; shift
  /usr/bin/time -f "$label: %e s elapsed, %U s user, peak RSS %M KiB" "$@"
}
run "lib7-zip32" python3 "$dir/pack.py" "$lib" "$dir/ours.7z" "$dir/data"
(cd "$dir/data" && run "7z a      " 7z a -bd "$dir/theirs.7z" text bin > /dev/null)
printf 'data: %s bytes; lib7-zip32: %s bytes; 7z a: %s bytes\n' \
  "$(du -sb "$dir/data" | cut -f1)" "$(stat -c %s "$dir/ours.7z")" "$(stat -c %s "$dir/theirs.7z")"
7z t "$dir/ours.7z" > /dev/null && 7z t "$dir/theirs.7z" > /dev/null && echo "both archives test OK"
