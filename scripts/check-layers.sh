#!/usr/bin/env bash
# Lists each library's links and fails when one links a library of a higher layer, or two
# libraries of one layer link each other (a cycle). The layers, lowest first:
#   0 common   1 pub, lmvupdate   2 data module, client information report   3 shared window pieces
#   4 feature libraries   5 main window   6 start-up   7 programs
# The server side (quorixserver, quorixdemo) may link common only.
# Usage: scripts/check-layers.sh [BUILD_DIR]   (the build dir must be configured)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${QUORIX_BUILD_DIR:-$root/build}}"
dot="$(mktemp -d)"
trap 'rm -rf "$dot"' EXIT
cmake -S "$root" -B "$build" --graphviz="$dot/graph.dot" >/dev/null

declare -A layer=(
  [common]=0
  [pub]=1 [lmvupdate]=1
  [quorixdata]=2 [quorixclientinfo]=2
  [quorixpieces]=3
  [quorixevaluation]=4 [quorixdialogs]=4 [quorixattendance]=4 [quorixgroups]=4 [quorixtools]=4
  [quorixreports]=4
  [quorixdp]=5
  [quorixstartup]=6
  [QuorixDP]=7 [LMVUpdate]=7
  [quorixdemo]=1 [quorixserver]=2 [quorix-server]=7
)
# Which libraries a side may use at all.
server_side=" quorixdemo quorixserver quorix-server "

edges="$(grep -- '->' "$dot/graph.dot" | sed -n 's#.*// \(.*\) -> \(.*\)$#\1 \2#p' | sort -u)"
fail=0
declare -A links
while read -r from to; do
  [ -n "${layer[$from]:-}" ] || continue
  [ -n "${layer[$to]:-}" ] || continue
  links[$from]+=" $to"
  if [[ "$server_side" == *" $from "* && "$to" != common && "$server_side" != *" $to "* ]]; then
    echo "LAYER: $from (server) links $to (client side)"; fail=1
  elif [[ "$server_side" != *" $from "* && "$server_side" == *" $to "* ]]; then
    echo "LAYER: $from links the server's $to"; fail=1
  elif [ "${layer[$to]}" -gt "${layer[$from]}" ]; then
    echo "LAYER: $from (layer ${layer[$from]}) links $to (layer ${layer[$to]}), a higher layer"; fail=1
  fi
done <<<"$edges"
# Same-layer links must not go both ways.
for from in "${!links[@]}"; do
  for to in ${links[$from]}; do
    if [ "${layer[$to]}" -eq "${layer[$from]}" ] && [[ " ${links[$to]:-} " == *" $from "* ]]; then
      echo "LAYER: $from and $to link each other"; fail=1
    fi
  done
done
# lmvupdate stands beside the client: common only.
for to in ${links[lmvupdate]:-}; do
  [ "$to" = common ] || { echo "LAYER: lmvupdate links $to (common only)"; fail=1; }
done
for from in $(printf '%s\n' "${!links[@]}" | sort); do
  echo "$from ->${links[$from]}"
done
if [ "$fail" -ne 0 ]; then
  echo "layer check failed (docs/architecture.md)"
  exit 1
fi
echo "layer check passed"
