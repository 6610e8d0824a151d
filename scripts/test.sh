#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite, then builds
# the Qt-free modules again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs their tests, and runs the libFuzzer targets for a short fixed time. The Debian
# package is built and checked with lintian; the staged install and the validators of
# what it installs are ctest tests (installed_test).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQD_BUILD_TESTS=ON
cmake --build build -j"$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQD_QT_FREE_ONLY=ON -DQD_SANITIZE=ON -DQD_BUILD_TESTS=ON -DQD_BUILD_BENCH=OFF
cmake --build build-sanitize -j"$jobs"

status=0
echo "== sanitizer pass: Qt-free unit tests under ASan and UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -LE integration || status=1

echo "== fuzzing: the LHA library's reader and command-line parser, the zip and tar parsers"
bash scripts/fuzz.sh 30 || status=1

echo "== package: the Debian package, checked with lintian"
if deb=$(bash scripts/package.sh build | tail -n1) && [ -f "$deb" ]; then
  lintian --fail-on error --tag-display-limit 0 "$deb" || status=1
else
  echo "package: scripts/package.sh failed" >&2
  status=1
fi

echo "== whole suite"
ctest --test-dir build --output-on-failure -j"$jobs" || status=1
exit $status
