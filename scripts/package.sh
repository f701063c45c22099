#!/usr/bin/env bash
# Builds the two Debian packages, quorix-client and quorix-server, into <build>/packages/
# (build/ or $QUORIX_BUILD_DIR). Install them with
#   apt install ./build/packages/quorix-server_*.deb      (the school's server)
#   apt install ./build/packages/quorix-client_*.deb      (each classroom computer)
# What goes into which package: cmake/Packaging.cmake. Check them in a clean Debian 12 root:
# scripts/check-packages.sh (as root).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORIX_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" -B "$build/packages" >"$build/cpack.log" 2>&1 \
  || { cat "$build/cpack.log" >&2; exit 1; }
rm -rf "$build/packages/_CPack_Packages"
for deb in "$build"/packages/*.deb; do
  echo "$deb"
  dpkg-deb --field "$deb" Package Version Depends | sed 's/^/    /'
done
