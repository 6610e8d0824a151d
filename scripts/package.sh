#!/usr/bin/env bash
# Builds the Debian package of Quorin and Dorvane with CPack (its dependencies computed
# from the binaries by dpkg-shlibdeps) and prints the package's path as the last line.
#   scripts/package.sh [build folder]
# An existing build folder is used as it is configured; a new one is configured with the
# package preset of CMakePresets.json (a release build without tests and benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-package}
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake --preset package -B "$build" "${launcher[@]}" >&2
fi
cmake --build "$build" -j"$(nproc)" >&2

out="$build/package"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >&2
deb=$(find "$out" -maxdepth 1 -name '*.deb' | head -n1)
[ -n "$deb" ] || { echo "package: cpack made no .deb" >&2; exit 1; }
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
