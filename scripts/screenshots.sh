#!/usr/bin/env bash
# The README's screenshots: Quorin's "Setting" and "JOB" pages (with the last results of
# the cards' runs), the editor of a card that runs the worker job "nightly" at 02:00, and
# Dorvane showing that job, on a private Xvfb display, from a scratch copy of build/bin
# with a fresh HOME.
#   scripts/screenshots.sh [build folder] [output folder]
set -euo pipefail

build=${1:-build}
out=${2:-docs/screenshots}
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool missing (scripts/setup.sh)" >&2; exit 1; }
done
for program in quorin dorvane; do
  [ -x "$build/bin/$program" ] || { echo "screenshots: build $program first" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

. "$(dirname "$0")/xdisplay.sh"

cp -a "$build/bin/." "$work/"
{
  printf '1,1,1,1,1,1,1,1,0,0,0,1,0,02:00:00,/usr/bin/dorvane,--job nightly exec exit,Nightly backup\r\n'
  printf '1,0,0,0,0,0,1,1,1,0,0,0,15,12:00:00,/usr/bin/touch,/tmp/mark,Weekend mark\r\n'
  printf '0,0,0,0,0,0,0,0,0,1,0,0,0,00:00:05,/bin/true,,Month start\r\n'
} >"$work/quorin.Dat"
printf '[System]\r\nJobKind=1\r\nSourceFile=/home/ann/reports/ledger.txt\r\nDistFile=/srv/backup/ledger.lzh\r\nSourDelete=0\r\nOverWrite=1\r\n' \
  >"$work/nightly.ini"
mkdir -m 700 "$work/run" "$work/home"
# The runs of the last days as Quorin keeps them (card, start, end, seconds, how, status;
# how 1: exited, 2: killed by a signal), in UTC, and the nightly job's kept output.
export TZ=UTC
day=$(date -u -d "$(date -u +%F) 02:00:00" +%s)
{
  echo "1 $((day - 2 * 86400)) $((day - 2 * 86400 + 741)) 741 1 0"
  echo "1 $((day - 86400)) $((day - 86400 + 9)) 9 1 3"
  echo "1 $day $((day + 754)) 754 1 0"
  echo "2 $((day - 3 * 86400 + 36000)) $((day - 3 * 86400 + 36001)) 1 1 1"
} >"$work/quorin.Runs"
mkdir -m 700 "$work/output"
printf '==== Run of Nightly backup started %s ====\n==== Ended %s: exit 0 after 12 min 34 s ====\n' \
  "$(date -u -d "@$day" '+%Y/%m/%d %H:%M:%S')" "$(date -u -d "@$((day + 754))" '+%Y/%m/%d %H:%M:%S')" \
  >"$work/output/card-001.log"

start_xvfb 800x600
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
unset XDG_CONFIG_HOME XDG_STATE_HOME

# Each window in English and in Japanese (suffix -ja), one language after the other.
shoot() {
  local lang=$1 suffix=$2 first=${#pids[@]}
  export LANG=$lang
  unset LANGUAGE LC_ALL LC_MESSAGES
  (cd "$work" && exec ./quorin) >"$work/quorin$suffix.out" 2>&1 &
  pids+=($!)
  local main editor dialog
  main=$(timeout 15 xdotool search --sync --name '^Quorin V1.00$' | head -n1)
  sleep 1
  import -window "$main" "$out/quorin-setting$suffix.png"

  eval "$(xdotool getwindowgeometry --shell "$main")"
  # The "JOB" tab, then the first line of the job list.
  xdotool mousemove $((X + 70)) $((Y + 40)) click 1
  sleep 0.5
  import -window "$main" "$out/quorin-job$suffix.png"
  xdotool mousemove $((X + 120)) $((Y + 62)) click 1
  editor=$(timeout 15 xdotool search --sync --name '^Item Edit :Line ' | head -n1)
  sleep 1
  import -window "$editor" "$out/quorin-editor$suffix.png"

  (cd "$work" && exec ./dorvane --job nightly) >"$work/dorvane$suffix.out" 2>&1 &
  pids+=($!)
  dialog=$(timeout 15 xdotool search --sync --name '^JOB CARD Dialog - nightly$' | head -n1)
  sleep 1
  import -window "$dialog" "$out/dorvane-job$suffix.png"
  # Both programs end before the next language starts its own copies.
  for ((i = ${#pids[@]} - 1; i >= first; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  pids=("${pids[@]:0:first}")
}
shoot C.UTF-8 ""
shoot ja_JP.UTF-8 -ja
echo "screenshots: in $out, quorin-setting quorin-job quorin-editor dorvane-job, each also -ja"
