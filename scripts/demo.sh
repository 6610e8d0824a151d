#!/usr/bin/env bash
# Installs what is needed, builds the programs and starts Quorin in a demo folder (a copy
# of build/bin) with a job list holding one active card due a few seconds after start.
# The card runs `dorvane exec exit`, whose stored job compresses a sample file to an .lzh
# archive. With a display the window opens and stays until you exit it; without one
# Quorin runs offscreen for QUORIN_DEMO_SECONDS (default 12). Then the job log and the
# archive's listing are printed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j"$(nproc)" --target quorin dorvane unlha32

demo=$PWD/demo
rm -rf "$demo"
mkdir -p "$demo"
cp -a build/bin/. "$demo/"

# Dorvane's stored job: compress the sample to an .lzh archive, keeping the sample.
mkdir -p "$demo/sample"
printf 'Quorin started Dorvane, which packed this file.\r\n' > "$demo/sample/report.txt"
seq 1 2000 >> "$demo/sample/report.txt"
printf '[System]\r\nJobKind=1\r\nSourceFile=%s\r\nDistFile=%s\r\nSourDelete=0\r\nOverWrite=1\r\n' \
  "$demo/sample/report.txt" "$demo/sample/report.lzh" > "$demo/dorvane.ini"

# The card: every weekday, five seconds from now, running the stored job unattended.
due=$(date -d '+5 seconds' +%H:%M:%S)
printf '1,1,1,1,1,1,1,1,0,0,0,1,0,%s,%s,exec exit,Demo compress\r\n' "$due" "$demo/dorvane" \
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
for _ in $(seq 50); do [ -e "$demo/sample/report.lzh" ] && break; sleep 0.2; done
if [ -e "$demo/sample/report.lzh" ]; then
  echo "demo: the archive made by dorvane, listed by lhasa:"
  lhasa l "$demo/sample/report.lzh"
else
  echo "demo: no archive was made"
fi
