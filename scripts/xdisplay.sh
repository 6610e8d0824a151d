# Sourced by the scripts that need a private X display. Provides a scratch folder $work,
# the list $pids of processes started (stopped by id, in reverse order, at exit) and
# start_xvfb WIDTHxHEIGHT, which starts Xvfb and exports DISPLAY.
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
}
