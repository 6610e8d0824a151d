#!/usr/bin/env bash
# Takes a screenshot of the notification-area icon in a real tray: a private Xvfb
# display, trayer as the tray, the tray_demo program, the pointer resting on the icon
# so that its tip shows, then `import` of the top right corner of the screen.
#   scripts/screenshot-tray.sh [build folder] [output.png] [tip text]
set -euo pipefail

build=${1:-build}
out=${2:-tray-screenshot.png}
tip=${3:-TipHelp}
demo="$build/tests-bin/tray_demo"
[ -x "$demo" ] || { echo "screenshot-tray: build the target tray_demo first ($demo)" >&2; exit 1; }
for tool in Xvfb trayer xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot-tray: $tool missing (scripts/setup.sh)" >&2; exit 1; }
done

. "$(dirname "$0")/xdisplay.sh"
start_xvfb 1280x800
export QT_QPA_PLATFORM=xcb

trayer --edge top --align right --widthtype request --height 32 --transparent false \
  --SetDockType true >/dev/null 2>&1 &
pids+=($!)

"$demo" "$tip" >"$work/demo.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 150); do grep -q '^docked' "$work/demo.out" && break; sleep 0.1; done
read -r _ x y w h < <(grep '^docked' "$work/demo.out") || { echo "screenshot-tray: the icon did not dock" >&2; exit 1; }

# Rest on the icon until the tip shows.
timeout 10 xdotool mousemove $((x + w / 2)) $((y + h / 2))
sleep 1.5
import -window root -crop 480x120+800+0 +repage "$out"
echo "screenshot-tray: $out (icon at $x,$y ${w}x$h)"
