#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test Quorin and Dorvane.
# Idempotent; runs as root directly or through sudo for a normal user.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-l10n-tools qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libxcb1-dev libx11-xcb-dev
  libarchive-dev libzip-dev libgcab-dev zlib1g-dev liblzma-dev libdeflate-dev
  xvfb xauth xdotool trayer x11-utils imagemagick
  qt6-wayland weston dbus-daemon xfce4-panel fonts-ipafont-gothic
  lhasa jlha-utils libarchive-tools unzip zip p7zip-full cabextract gcab arj tar bzip2 gzip
  time procps tzdata python3 pigz
  systemd faketime libfaketime dbus
  dpkg-dev lintian desktop-file-utils appstream librsvg2-bin man-db e2fsprogs
)

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
