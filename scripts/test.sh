#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite, then builds
# the Qt-free modules again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs their tests, and runs the libFuzzer targets for a short fixed time. The Debian
# package is built and checked with lintian; the staged install and the validators of
# what it installs are ctest tests (installed_test). The trees and their settings are the
# presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
cmake --preset default
cmake --build --preset default -j"$jobs"

cmake --preset sanitize
cmake --build --preset sanitize -j"$jobs"

status=0
echo "== sanitizer pass: Qt-free unit tests under ASan and UBSan"
ctest --preset sanitize -j"$jobs" || status=1

echo "== fuzzing: every libFuzzer target of the fuzz tree"
bash scripts/fuzz.sh 30 || status=1

echo "== package: the Debian package, checked with lintian"
if deb=$(bash scripts/package.sh build | tail -n1) && [ -f "$deb" ]; then
  lintian --fail-on error --tag-display-limit 0 "$deb" || status=1
else
  echo "package: scripts/package.sh failed" >&2
  status=1
fi

echo "== whole suite"
ctest --preset default -j"$jobs" || status=1
exit $status
