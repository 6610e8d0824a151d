#!/usr/bin/env bash
# Every packing format of our libraries side by side with the peer tools, in one run, on
# two files built from this machine's own files, the way a compress job packs one source
# file: "mixed", a tar of system headers, libraries and documents, and "text", a tar of
# headers, documentation, manual pages and logs (bench/text_data.py), each cut to the
# size asked for (default 256 MiB):
#   .lzh  libunlha32            against gzip -6, pigz -6 (and jlha when asked)
#   .zip  libzip32j -6          against zip -6
#   .tgz  libtar32 -z           against tar czf
#   .7z   lib7-zip32            against 7z a
#   extracting our .lzh: libunlha32 against lhasa
# Each line gives wall time, output size and peak resident memory, then the ratios
# (time of the tool / our time: above 1 means we are faster; our size / its size).
# Every archive we make is checked by its peer tool and extracted byte for byte.
#
#   bench/pack_bench.sh [build folder] [work folder] [MiB] [set ...]
#   (sets: mixed text; both by default)
#   QD_BENCH_JLHA=1 adds jlha (slow).
source "$(dirname "$0")/bench_common.sh" pack-bench "${1:-}" "${2:-}"
mib=${3:-256}
sets=("${@:4}")
[ ${#sets[@]} -gt 0 ] || sets=(mixed text)
run="$build/bench-bin/archiver_run"
require gzip pigz zip tar 7z lhasa unzip python3 \
  "$build/bin/libunlha32.so" "$build/bin/libzip32j.so" "$build/bin/libtar32.so" \
  "$build/bin/lib7-zip32.so" "$run"
echo "cpus: $(nproc) usable; load: $(uptime | sed 's/.*load average: //')"
mkdir -p "$work/data"
data="$work/data/sys.tar"

declare -A secs bytes
# timed KEY LABEL OUTPUT COMMAND...: measure's line, with the wall seconds and the size
# kept under KEY for the ratios.
timed() {
  local key=$1 label=$2; shift
  local wall peak size
  time_run "$@" || exit 1
  secs[$key]=$(echo "$wall" | awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s }')
  bytes[$key]=$size
  printf '%-30s %10s s  %12d bytes  %8d KB peak\n' "$label" "$wall" "$size" "$peak"
}
ratio() { # KEY_OURS KEY_TOOL
  awk -v a="${secs[$1]}" -v b="${secs[$2]}" -v x="${bytes[$1]}" -v y="${bytes[$2]}" \
    -v n="$1 vs $2" 'BEGIN { printf "  %-22s speed %.2fx  size %.3fx\n", n, b / a, x / y }'
}
lib() { "$run" "$build/bin/$1" "$2" "$3"; }

# pack_set: packs, extracts, compares and checks $data.
pack_set() {
  cd "$work/data"
  echo "-- packing"
  timed lzh "libunlha32 a (-lh5-)" "$work/our.lzh" \
    "$run" "$build/bin/libunlha32.so" Unlha "a -x1 \"$work/our.lzh\" \"$work/data/\" \"sys.tar\""
  timed gzip "gzip -6" "$work/ref.gz" sh -c 'exec gzip -6 -c "$1" >"$2"' sh "$data" "$work/ref.gz"
  timed pigz "pigz -6" "$work/ref-pigz.gz" \
    sh -c 'exec pigz -6 -c "$1" >"$2"' sh "$data" "$work/ref-pigz.gz"
  if [ "${QD_BENCH_JLHA:-0}" = 1 ] && command -v jlha >/dev/null; then
    timed jlha "jlha c2o5 (-lh5-)" "$work/ref.lzh" jlha c2o5q "$work/ref.lzh" sys.tar
  fi
  timed zip "libzip32j -6" "$work/our.zip" \
    "$run" "$build/bin/libzip32j.so" Zip " -j -6  \"$work/our.zip\" \"$work/data/\" \"sys.tar\" "
  timed refzip "zip -6" "$work/ref.zip" zip -q -6 "$work/ref.zip" sys.tar
  timed tgz "libtar32 -z" "$work/our.tgz" \
    "$run" "$build/bin/libtar32.so" Tar "c -z  -f \"$work/our.tgz\" -o \"$work/data/\" \"sys.tar\" "
  timed reftgz "tar czf" "$work/ref.tgz" tar czf "$work/ref.tgz" sys.tar
  timed 7z "lib7-zip32" "$work/our.7z" \
    "$run" "$build/bin/lib7-zip32.so" SevenZip "u \"-o$work/data/\" \"$work/our.7z\" \"sys.tar\""
  timed ref7z "7z a" "$work/ref.7z" 7z a -bd "$work/ref.7z" sys.tar

  echo "-- extracting our .lzh"
  timed xlzh "libunlha32 x" "$work/x-ours" \
    "$run" "$build/bin/libunlha32.so" Unlha "x \"$work/our.lzh\" \"$work/x-ours/\" \"*\""
  timed xlhasa "lhasa x" "$work/x-lhasa" \
    sh -c 'mkdir "$1" && exec lhasa "xqw=$1" "$2"' sh "$work/x-lhasa" "$work/our.lzh"

  echo "-- ratios (speed: the tool's time / ours; size: ours / the tool's)"
  ratio lzh gzip
  ratio lzh pigz
  [ -n "${secs[jlha]:-}" ] && ratio lzh jlha
  ratio zip refzip
  ratio zip pigz
  ratio tgz reftgz
  ratio tgz pigz
  ratio 7z ref7z
  ratio xlzh xlhasa

  echo "-- checks by the peer tools"
  lhasa t "$work/our.lzh" >/dev/null
  unzip -tqq "$work/our.zip"
  gzip -t "$work/our.tgz"
  7z t "$work/our.7z" >/dev/null
  cmp "$data" "$work/x-ours/sys.tar"
  cmp "$data" "$work/x-lhasa/sys.tar"
  unzip -p "$work/our.zip" sys.tar | cmp - "$data"
  tar xOzf "$work/our.tgz" sys.tar | cmp - "$data"
  7z x -so "$work/our.7z" sys.tar 2>/dev/null | cmp - "$data"
  echo "every archive checks and extracts to the same bytes"
}

for set in "${sets[@]}"; do
  case $set in
  mixed)
    # System headers, shared libraries and documentation, in that order.
    tar cf - --sort=name /usr/include /usr/lib/x86_64-linux-gnu /usr/share/doc 2>/dev/null |
      head -c $((mib * 1024 * 1024)) >"$data" || true
    what="/usr/include, /usr/lib/x86_64-linux-gnu, /usr/share/doc" ;;
  text)
    python3 "$here/bench/text_data.py" "$data" "$mib"
    what="/usr/include, /usr/share/doc, /usr/share/man (expanded), /var/log, a file of each in turn" ;;
  *) echo "unknown set: $set (mixed, text)"; exit 1 ;;
  esac
  echo "== $set: $(stat -c %s "$data") bytes of $what"
  pack_set
done
