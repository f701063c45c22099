#!/usr/bin/env bash
# Fails when a C or C++ file of ours drifts from .clang-format, naming each one.
# Usage: scripts/check-format.sh          check every tracked source file
#        scripts/check-format.sh --fix    format them in place
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
drift=()
for f in "${files[@]}"; do
  clang-format "$f" | cmp -s - "$f" || drift+=("$f")
done
if ((${#drift[@]})); then
  printf 'not formatted as .clang-format says (scripts/check-format.sh --fix):\n' >&2
  printf '  %s\n' "${drift[@]}" >&2
  exit 1
fi
echo "all ${#files[@]} source files formatted"
