#!/usr/bin/env bash
# Idle CPU time and memory of quorin over a period (default 60 s) with a full job list of
# 100 active cards none of which is due, and how often it woke (voluntary context switches).
#   bench/quorin_idle.sh [seconds]          offscreen, no display
#   bench/quorin_idle.sh [seconds] --tray   on a private Xvfb display with trayer, the
#                                           icon shown in the notification area
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
mode=${2:-}
. scripts/xdisplay.sh
dir=$work
cp -a build/bin/. "$dir/"
for i in $(seq 0 99); do
  printf '1,1,1,1,1,1,1,1,0,0,0,1,0,03:33:%02d,/bin/true,,card %d\r\n' $((i % 60)) "$i"
done > "$dir/quorin.Dat"
mkdir -m 700 "$dir/run"

env=(XDG_RUNTIME_DIR="$dir/run" QUORIN_QUIT_AFTER="$seconds")
if [ "$mode" = "--tray" ]; then
  start_xvfb 1024x768
  trayer --edge top --align right --widthtype request --height 32 --transparent false >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  env+=(QT_QPA_PLATFORM=xcb)
  label="quorin idle with its tray icon"
else
  unset DISPLAY WAYLAND_DISPLAY
  env+=(QT_QPA_PLATFORM=offscreen)
  label="quorin idle offscreen"
fi
(cd "$dir" && env "${env[@]}" \
  /usr/bin/time -f "$label: %U s user, %S s system over %e s; peak RSS %M KiB; %w wake-ups (voluntary switches)" ./quorin)
