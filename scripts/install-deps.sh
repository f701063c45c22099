#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the product needs.
# Safe to run again. When everything is installed already, it needs no root; otherwise it runs
# apt-get as root, through sudo for a user who may use it, or says in one line what to run as
# root and stops.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev clang-format
  # Qt 6 and the libraries the programs link
  openssl qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-multimedia-dev qt6-svg-dev
  qt6-image-formats-plugins qt6-l10n-tools libqt6sql6-sqlite libqt6sql6-psql libqt6opengl6-dev
  libqt6svg6 qt6-qpa-plugins
  zlib1g-dev libdeflate-dev libsodium-dev libsqlite3-dev libssl-dev
  # multimedia back end for the roll-call music
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # fonts: Chinese text and emoji
  fonts-noto-cjk fonts-arphic-uming fonts-noto-color-emoji
  # build-time data: pinyin readings, synthesised music
  unicode-data bzip2 sox lame
  # benchmarks, the PostgreSQL test run, screenshots
  libbenchmark-dev postgresql xvfb xauth faketime
  # the packages and their check in a clean Debian root (scripts/package.sh, check-packages.sh)
  dpkg-dev debootstrap xdotool
  # report export: xlsx workbooks, and unzip for the tests that read them back
  libxlsxwriter-dev unzip
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "All build and run dependencies are installed."
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  # sudo only for a user who may use it: without a password, or a member of the sudo group at a
  # terminal (sudo asks for the password there).
  if command -v sudo >/dev/null 2>&1 &&
     { sudo -n true 2>/dev/null || { [ -t 0 ] && id -nG | tr ' ' '\n' | grep -qx -e sudo -e admin; }; }; then
    SUDO=(sudo)
  else
    echo "Missing Debian packages; as root run: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
