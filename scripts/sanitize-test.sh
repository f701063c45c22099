#!/usr/bin/env bash
# Builds the tests of the given layers (default: common) with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs them.   scripts/sanitize-test.sh [LAYER...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORIX_ASAN_BUILD_DIR:-$root/build-asan}"
layers=("$@")
[ "${#layers[@]}" -eq 0 ] && layers=(common)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE=ON \
    -DQUORIX_WERROR=ON -DQUORIX_BENCH=OFF
fi
targets=()
labels=""
for layer in "${layers[@]}"; do
  targets+=("tests-$layer")
  labels="${labels:+$labels|}^$layer\$"
done
cmake --build "$build" --target "${targets[@]}" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -L "$labels"
