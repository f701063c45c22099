#!/usr/bin/env bash
# Installs what is needed, builds, starts quorix-server with the demo school on the embedded
# database (created on first start, kept under ~/.local/share/quorix-demo), then the client.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
bin="${QUORIX_BUILD_DIR:-$root/build}/bin"
data="${QUORIX_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/quorix-demo}"
mkdir -p "$data"
if [ ! -f "$data/quorix.db" ]; then
  "$bin/quorix-server" demo --data "$data"
fi
"$bin/quorix-server" serve --data "$data" --port 8081 > "$data/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
sleep 0.5
echo "quorix-server is running (log: $data/server.log); starting the client."
"$bin/QuorixDP"
