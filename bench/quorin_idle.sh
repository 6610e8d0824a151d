#!/usr/bin/env bash
# Idle CPU time and memory of quorin over a period (default 60 s), offscreen, with a full
# job list of 100 active cards none of which is due. Usage: bench/quorin_idle.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -a build/bin/. "$dir/"
for i in $(seq 0 99); do
  printf '1,1,1,1,1,1,1,1,0,0,0,1,0,03:33:%02d,/bin/true,,card %d\r\n' $((i % 60)) "$i"
done > "$dir/quorin.Dat"
mkdir -m 700 "$dir/run"
(cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$dir/run" \
  QT_QPA_PLATFORM=offscreen QUORIN_QUIT_AFTER="$seconds" \
  /usr/bin/time -f 'quorin idle: %U s user, %S s system over %e s; peak RSS %M KiB' ./quorin)
