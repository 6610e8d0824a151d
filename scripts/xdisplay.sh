# Sourced by the scripts that need a private X display. Provides a scratch folder $work,
# the list $pids of processes started (stopped by id, in reverse order, at exit) and
# start_xvfb WIDTHxHEIGHT, which starts Xvfb and exports DISPLAY. X servers are started
# and stopped one at a time under /tmp/qd-xvfb.lock (the tests take it too): two taking a
# display number at the same moment can replace each other's socket file.
work=$(mktemp -d)
pids=()
cleanup() {
  exec {xlock}>>/tmp/qd-xvfb.lock && flock "$xlock" || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb() {
  local xlock
  exec {xlock}>>/tmp/qd-xvfb.lock
  flock "$xlock"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>/dev/null {xlock}>&- &
  pids+=($!)
  for _ in $(seq 100); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
  exec {xlock}>&-
  export DISPLAY=":$(head -n1 "$work/display")"
}
