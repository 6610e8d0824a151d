#!/usr/bin/env bash
# Dorvane's copy and compress jobs against the usual tools: wall time and peak memory
# (maximum resident set size) from /usr/bin/time -v.
#
#   bench/worker_bench.sh [bin folder] [work folder]
#
# bin folder: where dorvane and the archiver libraries were built (default build/bin).
# work folder: where the 1 GiB and 200 MB test files go (default a new folder in /tmp);
# it is removed at the end.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$here/build/bin}
work=${2:-$(mktemp -d /tmp/worker-bench.XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

for tool in /usr/bin/time cp zip jlha; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/setup.sh)"; exit 1; }
done
[ -x "$bin/dorvane" ] || { echo "no dorvane in $bin"; exit 1; }

# The program reads its settings beside itself: run a private copy.
app="$work/app"
mkdir -p "$app"
cp "$bin/dorvane" "$app/"
cp "$bin"/lib*.so "$app/" 2>/dev/null || true

settings() { # kind source destination
  printf '[System]\r\nJobKind=%s\r\nSourceFile=%s\r\nDistFile=%s\r\nSourDelete=0\r\nOverWrite=1\r\n' \
    "$1" "$2" "$3" >"$app/dorvane.ini"
}

# measure LABEL COMMAND...: one line with seconds and peak kilobytes.
measure() {
  local label=$1; shift
  local log="$work/time.log"
  sync
  env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/time -v "$@" >/dev/null 2>"$log" || {
    echo "$label: failed"; cat "$log"; return 1; }
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  printf '%-28s %10s  %8s KiB peak\n' "$label" "$wall" "$rss"
}

echo "== copy of a 1 GiB file"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$work/big.bin"
settings 0 "$work/big.bin" "$work/big.copy"
# Two rounds: the first runs while the disk may still be busy with the new source.
for round in 1 2; do
  measure "dorvane exec exit (copy) #$round" "$app/dorvane" exec exit
  cmp -s "$work/big.bin" "$work/big.copy" || { echo "copy differs"; exit 1; }
  rm -f "$work/big.copy"
  measure "cp #$round" cp "$work/big.bin" "$work/big.cp"
  rm -f "$work/big.cp"
  # dorvane flushes the copy to disk before it renames it into place; cp does not.
  measure "cp, then sync #$round" sh -c 'cp "$1" "$2" && sync "$2"' sh "$work/big.bin" "$work/big.cp"
  rm -f "$work/big.cp"
done
rm -f "$work/big.bin" "$work/big.cp"

echo "== compress of a 200 MB file"
# Mixed content that compresses as real files do: program files, text and some noise.
: >"$work/mixed.bin"
while [ "$(stat -c %s "$work/mixed.bin")" -lt $((200 * 1000 * 1000)) ]; do
  cat /usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6 /usr/share/common-licenses/* \
    >>"$work/mixed.bin" 2>/dev/null || true
  head -c $((2 * 1024 * 1024)) /dev/urandom >>"$work/mixed.bin"
done
truncate -s $((200 * 1000 * 1000)) "$work/mixed.bin"
settings 1 "$work/mixed.bin" "$work/mixed.lzh"
measure "dorvane exec exit (.lzh)" "$app/dorvane" exec exit
measure "jlha a (.lzh)" jlha aq "$work/mixed-jlha.lzh" "$work/mixed.bin"
measure "zip -6" zip -q -6 -j "$work/mixed.zip" "$work/mixed.bin"
printf '%-28s %10s bytes\n' "source" "$(stat -c %s "$work/mixed.bin")"
for f in mixed.lzh mixed-jlha.lzh mixed.zip; do
  [ -f "$work/$f" ] && printf '%-28s %10s bytes\n' "$f" "$(stat -c %s "$work/$f")"
done
