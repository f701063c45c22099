#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the product needs.
# Safe to run again: apt-get skips what is already there. Needs root (or sudo).
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  # Qt 6 and the libraries the programs link
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-multimedia-dev qt6-svg-dev
  qt6-image-formats-plugins qt6-l10n-tools libqt6sql6-sqlite libqt6sql6-psql libqt6opengl6-dev
  libqt6svg6 qt6-qpa-plugins
  zlib1g-dev libsodium-dev
  # multimedia back end for the roll-call music
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # fonts: Chinese text and emoji
  fonts-noto-cjk fonts-arphic-uming fonts-noto-color-emoji
  # build-time data: pinyin readings, synthesised music
  unicode-data bzip2 sox lame
  # benchmarks, the PostgreSQL test run, screenshots
  libbenchmark-dev postgresql xvfb xauth faketime
  # report export: xlsx workbooks, and unzip for the tests that read them back
  libxlsxwriter-dev unzip
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "All build and run dependencies are installed."
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
