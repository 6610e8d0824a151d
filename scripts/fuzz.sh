#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (every module instrumented, ASan and UBSan on)
# and runs each for a fixed time: every program named *_fuzz that the fuzz tree builds
# (the readers, the command-line parsers, the output folder routine and the round trips
# of our encoders). Usage: scripts/fuzz.sh [seconds] [target ...] (default 30 seconds
# each, every target). A crash, a broken check, a leak or a hang ends the script with 1
# and leaves the input that caused it in build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
jobs=$(nproc)
# The fuzz preset (CMakePresets.json): clang, QD_FUZZ, every fuzz target and its plain
# driver (the LHA one writes the seed archive).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"

bin=build-fuzz/tests-bin
mkdir -p build-fuzz/findings
status=0
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd "$bin" && ls -1 -- *_fuzz | sort)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets were built" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  # Targets whose drivers write seed archives start from them.
  case $target in
    unlha32_fuzz) "$bin/unlha32_fuzz_driver" --seed "$corpus/seed.lzh" ;;
    unarj32j_fuzz) "$bin/unarj32j_fuzz_driver" --seed "$corpus" ;;
    arcread_fuzz | arcparse_fuzz) "$bin/${target}_driver" --seed "$corpus" >/dev/null ;;
  esac
  echo "== fuzzing $target for ${seconds}s"
  if ASAN_OPTIONS=detect_leaks=1 "$bin/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/"$target"- \
    "$corpus" >build-fuzz/"$target".log 2>&1; then
    grep -E '^Done|stat::(number_of_executed_units|peak_rss_mb)' build-fuzz/"$target".log
  else
    echo "fuzz: $target failed; its output:"
    tail -60 build-fuzz/"$target".log
    status=1
  fi
done
exit $status
