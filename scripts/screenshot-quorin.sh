#!/usr/bin/env bash
# Screenshots of Quorin's main window (its "Setting" and "JOB" pages) and of a card
# editor, on a private Xvfb display, from a scratch copy of build/bin with a small job list.
#   scripts/screenshot-quorin.sh [build folder] [output folder]
set -euo pipefail

build=${1:-build}
out=${2:-screenshots}
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot-quorin: $tool missing (scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$build/bin/quorin" ] || { echo "screenshot-quorin: build quorin first" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

. "$(dirname "$0")/xdisplay.sh"

cp -a "$build/bin/." "$work/"
{
  printf '1,1,0,1,0,1,0,0,0,0,1,1,0,09:30:00,/usr/bin/dorvane,exec exit,Nightly backup\r\n'
  printf '1,0,0,0,0,0,1,1,1,0,0,0,15,12:00:00,/usr/bin/touch,/tmp/mark,Weekend mark\r\n'
  printf '0,0,0,0,0,0,0,0,0,1,0,0,0,00:00:05,/bin/true,,Month start\r\n'
} >"$work/quorin.Dat"
mkdir -m 700 "$work/run"

start_xvfb 800x600
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run"

(cd "$work" && exec ./quorin) >"$work/quorin.out" 2>&1 &
pids+=($!)
main=$(timeout 15 xdotool search --sync --name '^Quorin V1.00$' | head -n1)
sleep 1
import -window "$main" "$out/quorin-setting.png"

eval "$(xdotool getwindowgeometry --shell "$main")"
# The "JOB" tab, then the second line of the job list.
xdotool mousemove $((X + 70)) $((Y + 40)) click 1
sleep 0.5
import -window "$main" "$out/quorin-job.png"
xdotool mousemove $((X + 120)) $((Y + 86)) click 1
editor=$(timeout 15 xdotool search --sync --name '^Item Edit :Line ' | head -n1)
sleep 1
import -window "$editor" "$out/quorin-editor.png"
# The first line's editor too: an active card, with its next three due times.
xdotool windowmove "$editor" 420 300
sleep 0.5
xdotool mousemove $((X + 120)) $((Y + 62)) click 1
editor1=$(timeout 15 xdotool search --sync --name '^Item Edit :Line 1$' | head -n1)
sleep 1
import -window "$editor1" "$out/quorin-editor-next.png"
echo "screenshot-quorin: $out/quorin-setting.png $out/quorin-job.png $out/quorin-editor.png $out/quorin-editor-next.png"
