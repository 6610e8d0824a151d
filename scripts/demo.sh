#!/usr/bin/env bash
# Installs what is needed, builds the programs and starts Quorin in a demo folder (a copy
# of build/bin) with a job list holding one active card due a few seconds after start.
# With a display the window opens and stays until you exit it; without one Quorin runs
# offscreen for QUORIN_DEMO_SECONDS (default 12) and the log file is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target quorin

demo=$PWD/demo
rm -rf "$demo"
mkdir -p "$demo"
cp -a build/bin/. "$demo/"

# The card: every weekday, five seconds from now, touching a marker file.
due=$(date -d '+5 seconds' +%H:%M:%S)
printf '1,1,1,1,1,1,1,1,0,0,0,1,0,%s,/usr/bin/touch,%s,Demo card\r\n' "$due" "$demo/demo-marker" \
  > "$demo/quorin.Dat"
echo "demo: card due at $due in $demo/quorin.Dat"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  (cd "$demo" && ./quorin)
else
  seconds=${QUORIN_DEMO_SECONDS:-12}
  echo "demo: no display; running offscreen for $seconds seconds"
  (cd "$demo" && QT_QPA_PLATFORM=offscreen QUORIN_QUIT_AFTER="$seconds" ./quorin)
fi

echo "demo: log file $demo/TaskLog.Log:"
cat "$demo/TaskLog.Log" 2>/dev/null || echo "(no log lines were written)"
if [ -e "$demo/demo-marker" ]; then echo "demo: the card ran: $demo/demo-marker exists"; fi
