#!/usr/bin/env bash
# Installs the two Debian packages into a clean Debian 12 root and checks that they work there
# with nothing but Debian's own packages: the install itself (apt resolves every dependency;
# recommended packages are left out, so that nothing the packages need hides among them),
# `quorix-server --version`, the service's command line as its own user, `quorix-admin demo`,
# a sign-in against the running server, and the client's menu entry started under Xvfb: its
# sign-in window, then (Return) its main window, each with a screenshot.
#
#   scripts/check-packages.sh [DIR]        DIR: where the .deb files are (default <build>/packages)
#
# Needs root (debootstrap, chroot, mounts), debootstrap, Xvfb and Debian's package mirror. The
# clean root is made once and kept as a tarball in $QUORIX_ROOT_CACHE (/var/cache/quorix-check),
# with the packages apt downloads, so later runs start from the tarball and download nothing
# again. Output (screenshot, logs): <build>/package-check/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORIX_BUILD_DIR:-$root/build}"
debs="${1:-$build/packages}"
cache="${QUORIX_ROOT_CACHE:-/var/cache/quorix-check}"
mirror="${QUORIX_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
out="$build/package-check"
pkgcheck="$build/tests/packaging/quorix-pkgcheck"

if [ "$(id -u)" -ne 0 ]; then
  echo "check-packages: needs root (debootstrap, chroot): sudo $0 $*" >&2
  exit 1
fi
for tool in debootstrap Xvfb xdotool unshare ip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "check-packages: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
server_deb="$(ls "$debs"/quorix-server_*.deb 2>/dev/null | tail -n 1)"
client_deb="$(ls "$debs"/quorix-client_*.deb 2>/dev/null | tail -n 1)"
if [ -z "$server_deb" ] || [ -z "$client_deb" ]; then
  echo "check-packages: no quorix-server and quorix-client .deb in $debs (scripts/package.sh)" >&2
  exit 1
fi
[ -x "$pkgcheck" ] || cmake --build "$build" --target quorix-pkgcheck
start=$SECONDS
step() { echo "== [$((SECONDS - start))s] $*"; }

mkdir -p "$cache/archives/partial" "$out"
rm -f "$out"/*.png "$out"/*.log
tarball="$cache/bookworm-minbase.tar"
if [ ! -f "$tarball" ]; then
  step "making the clean Debian 12 root (debootstrap, once)"
  fresh="$(mktemp -d /var/tmp/quorix-debootstrap.XXXXXX)"
  # mktemp's 0700 would become the mode of the root's "/" and shut out every other user.
  chmod 0755 "$fresh"
  debootstrap --variant=minbase --cache-dir="$cache/archives" bookworm "$fresh" "$mirror" >"$out/debootstrap.log" 2>&1 \
    || { tail -n 20 "$out/debootstrap.log" >&2; rm -rf "$fresh"; exit 1; }
  rm -rf "$fresh"/var/cache/apt/archives/*.deb
  tar -C "$fresh" -cf "$tarball.part" .
  mv "$tarball.part" "$tarball"
  rm -rf "$fresh"
fi

work="$(mktemp -d /var/tmp/quorix-check.XXXXXX)"
rootfs="$work/root"
mounts=()
xvfb=""
cleanup() {
  set +e
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  # Whatever was started inside the root goes with it.
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$rootfs" ] && kill -9 "$pid" 2>/dev/null
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[$i]}" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$rootfs"
# In memory when there is room: unpacking, installing and removing the root go faster.
if [ "$(awk '/^MemAvailable:/ {print int($2 / 1048576)}' /proc/meminfo)" -ge 6 ]; then
  mount -t tmpfs -o size=3g,mode=0755 quorix-check "$rootfs"
  mounts+=("$rootfs")
fi
step "unpacking the clean root"
tar -C "$rootfs" -xf "$tarball"
chmod 0755 "$rootfs"
bind() { mkdir -p "$rootfs$2"; mount --bind "$1" "$rootfs$2"; mounts+=("$rootfs$2"); }
mount -t proc proc "$rootfs/proc"; mounts+=("$rootfs/proc")
bind /dev /dev
bind /dev/pts /dev/pts
bind "$cache/archives" /var/cache/apt/archives
cp /etc/resolv.conf "$rootfs/etc/resolv.conf" 2>/dev/null || true
# A throwaway root: dpkg need not flush every file it unpacks.
echo force-unsafe-io >"$rootfs/etc/dpkg/dpkg.cfg.d/quorix-check"
echo "deb $mirror bookworm main" >"$rootfs/etc/apt/sources.list"
mkdir -p "$rootfs/tmp/debs"
cp "$server_deb" "$client_deb" "$rootfs/tmp/debs/"
in_root() { chroot "$rootfs" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/root "$@"; }

step "apt install ./$(basename "$server_deb") ./$(basename "$client_deb")"
in_root apt-get update -qq >"$out/apt.log" 2>&1 || { cat "$out/apt.log" >&2; exit 1; }
if ! in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "/tmp/debs/$(basename "$server_deb")" "/tmp/debs/$(basename "$client_deb")" >>"$out/apt.log" 2>&1; then
  tail -n 40 "$out/apt.log" >&2
  echo "check-packages: the packages do not install in a clean Debian 12 root" >&2
  exit 1
fi
grep -E '^(Setting up quorix|quorix-server:)' "$out/apt.log" || true

step "quorix-server --version"
in_root quorix-server --version
in_root id quorix
[ "$(in_root stat -c %U /var/lib/quorix)" = quorix ] || { echo "check-packages: /var/lib/quorix does not belong to quorix" >&2; exit 1; }

# The rest runs in a network of its own (loopback only), so that the service's port 8081 cannot
# clash with anything on this machine. The X server stays outside; the client reaches it through
# its socket file.
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1280x800x24 -br -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
bind /tmp/.X11-unix /tmp/.X11-unix
cp "$pkgcheck" "$rootfs/usr/local/bin/quorix-pkgcheck"
cat >"$rootfs/tmp/inside.sh" <<'INSIDE'
#!/bin/sh
# Runs in the clean root, in its own network namespace.
set -eu
display="$1"
# The service as systemd would start it: its user, its environment, its command line.
unit=/lib/systemd/system/quorix-server.service
user="$(sed -n 's/^User=//p' "$unit")"
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
defaults="$(sed -n 's/^Environment=//p' "$unit" | sed 's/^/export /')"
echo "== quorix-admin demo (as root, run as $user)"
quorix-admin demo --today 2026-03-02 >/tmp/demo.log
head -n 5 /tmp/demo.log
echo "== the service: $exec_start (as $user)"
runuser -u "$user" -- sh -c "$defaults; set -a; . /etc/default/quorix-server; set +a; exec $exec_start" \
  >/tmp/server.out 2>/tmp/server.log &
for _ in $(seq 1 100); do grep -q "listening on" /tmp/server.out 2>/dev/null && break; sleep 0.1; done
cat /tmp/server.out
grep -q "listening on" /tmp/server.out || { cat /tmp/server.log >&2; exit 1; }
for _ in $(seq 1 50); do grep -q "update service on .*:8887" /tmp/server.out && break; sleep 0.1; done
grep -q "update service on .*:8887" /tmp/server.out || { echo "the update service is not on port 8887" >&2; exit 1; }
echo "== sign-in"
quorix-pkgcheck signin 127.0.0.1 8081
echo "== quorix-admin backup, while the service runs"
quorix-admin backup /var/backups/quorix/check.db
[ "$(stat -c %U /var/backups/quorix/check.db)" = "$user" ]
echo "== quorix-admin keygen and releases (the update service's commands)"
quorix-admin keygen
quorix-admin releases
echo "== the menu entry, as a teacher's account"
useradd --create-home teacher
exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/quorix-client.desktop)"
echo "Exec=$exec_line"
runuser -u teacher -- env DISPLAY="$display" HOME=/home/teacher USER=teacher sh -c "exec $exec_line" \
  >/tmp/client.log 2>&1 &
echo $! >/tmp/client.pid
INSIDE
chmod +x "$rootfs/tmp/inside.sh"
step "service, demo school, sign-in, client under Xvfb"
unshare --net sh -c 'ip link set lo up && exec chroot "$1" /usr/bin/env -i PATH=/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/root /tmp/inside.sh "$2"' \
  sh "$rootfs" "$display" | tee "$out/inside.log"
teacher="$(sed -n 's/^signed in as \([^ ]*\).*/\1/p' "$out/inside.log")"
# The client is up once its sign-in window is drawn (filled in for the demo by the server).
shot="$out/client-signin.png"
ok=""
for _ in $(seq 1 30); do
  sleep 1
  if DISPLAY="$display" QT_QPA_PLATFORM=xcb "$pkgcheck" screenshot "$shot" >"$out/screenshot.log" 2>&1; then ok=1; break; fi
done
cat "$out/screenshot.log"
client_up() { kill -0 "$(cat "$rootfs/tmp/client.pid")" 2>/dev/null; }
failed() {
  cp "$rootfs/tmp/client.log" "$rootfs/tmp/server.log" "$out/" 2>/dev/null || true
  echo "check-packages: $1 (logs: $out/client.log, $out/server.log)" >&2
  tail -n 20 "$out/client.log" >&2 || true
  exit 1
}
[ -n "$ok" ] && client_up || failed "the client from the menu entry did not come up"
# Return signs in; the main window then covers most of the screen.
step "signing in from the client"
DISPLAY="$display" xdotool key Return
shot="$out/client-main.png"
ok=""
for _ in $(seq 1 30); do
  sleep 1
  if DISPLAY="$display" QT_QPA_PLATFORM=xcb "$pkgcheck" screenshot "$shot" 50 >"$out/screenshot.log" 2>&1; then ok=1; break; fi
done
cat "$out/screenshot.log"
[ -n "$ok" ] && client_up || failed "the client did not show its main window after signing in"
# Calls of the signed-in client (this script's helper only asks for the demo hint and signs in).
ok=""
for _ in $(seq 1 30); do
  if grep " call " "$rootfs/tmp/server.log" | grep -v -e "Session.DemoHint" -e "Session.Login" | grep -q " ok$"; then
    ok=1
    break
  fi
  sleep 1
done
[ -n "$ok" ] || failed "the server logged no call of the signed-in client"
# The client writes into the user's own folder, not into /usr/lib/quorix: it remembered the sign-in.
grep -qx "UserName=$teacher" "$rootfs/home/teacher/.local/share/quorix/QuorixUser.ini" \
  || failed "the client did not remember the sign-in in ~/.local/share/quorix/QuorixUser.ini"
# Once the class list is in, the picture shows it.
sleep 2
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$pkgcheck" screenshot "$shot" 50 >/dev/null 2>&1 || true
cp "$rootfs/tmp/client.log" "$rootfs/tmp/server.log" "$out/" 2>/dev/null || true
step "removing the packages (purge) keeps the school's data"
in_root dpkg --purge quorix-client quorix-server >>"$out/apt.log" 2>&1 || failed "the packages do not remove cleanly"
[ -f "$rootfs/var/lib/quorix/quorix.db" ] && [ -f "$rootfs/var/backups/quorix/check.db" ] \
  || failed "removing the packages lost /var/lib/quorix or /var/backups/quorix"
[ ! -e "$rootfs/usr/bin/quorix-server" ] && [ ! -e "$rootfs/etc/default/quorix-server" ] \
  || failed "purging left the programs or the settings behind"
step "passed; screenshots in $out"
