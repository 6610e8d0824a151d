# Shared by the archiver benchmarks, sourced with the script's two arguments:
#   source bench/bench_common.sh NAME [build folder] [work folder]
# sets $here (the source tree), $build (default build), $work (default a new folder in
# /tmp, removed when the script ends) and $run (the library runner).
set -euo pipefail
bench_name=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${2:-$here/build}" && pwd) # absolute: the benchmarks change folder
work=${3:-$(mktemp -d "/tmp/$bench_name.XXXXXX")}
mkdir -p "$work"
work=$(cd "$work" && pwd)
trap 'rm -rf "$work"' EXIT
run="$build/bench-bin/archiver_run"

# require TOOL...: ends the script when a tool is missing.
require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || [ -e "$tool" ] ||
      { echo "missing: $tool (scripts/setup.sh, or build the benchmarks)"; exit 1; }
  done
}

# time_run LABEL OUTPUT COMMAND...: runs the command under /usr/bin/time -v and sets wall
# (the wall time), size (of OUTPUT: a file, or a folder's bytes) and peak (the peak
# resident memory); on failure prints the command's log and returns 1.
time_run() {
  local label=$1 output=$2; shift 2
  local log="$work/time.log"
  rm -rf "$output"
  sync
  /usr/bin/time -v "$@" >/dev/null 2>"$log" || { echo "$label: failed"; cat "$log"; return 1; }
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  size=$(du -sb --apparent-size "$output" | cut -f1)
}

# measure LABEL OUTPUT COMMAND...: time_run, then one line with the wall time, the size
# of OUTPUT and the peak resident memory.
measure() {
  local wall peak size
  time_run "$@" || return 1
  printf '%-28s %10s s  %12d bytes  %8d KB peak\n' "$1" "$wall" "$size" "$peak"
}

# make_data: checks the common tools, then writes bench/bench_data.py's set into $work/data.
make_data() {
  require /usr/bin/time python3 "$run"
  python3 "$here/bench/bench_data.py" "$work/data"
}
