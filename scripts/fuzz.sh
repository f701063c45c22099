#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each one for a while.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]      default: 30 seconds, every fuzz/fuzz_*.cpp
#
# With QUORIX_FUZZ_RUNS=N each fuzzer instead runs N inputs from a fixed seed, so that a run is
# repeatable (CI uses this: a build that passes here passes there).
#
# Build dir: build-fuzz/ (or $QUORIX_FUZZ_BUILD_DIR). Each fuzzer works on its own corpus in
# <build>/corpus/<name>/, seeded from fuzz/corpus/<name>/; crashing inputs are written to
# <build>/crashes/ and the script fails. Turn each one into a regression case under tests/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORIX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-30}"
[ "$#" -gt 0 ] && shift
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [SECONDS] [fuzz_NAME...]" >&2
  exit 2
fi

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  CXX="${CXX:-clang++}" cmake -S "$root" -B "$build" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_FUZZ=ON -DQUORIX_TESTS=OFF -DQUORIX_BENCH=OFF
fi
cmake --build "$build" --target fuzzers --parallel "${QUORIX_JOBS:-$(nproc)}"

names=("$@")
if [ "${#names[@]}" -eq 0 ]; then
  for source in "$root"/fuzz/fuzz_*.cpp; do
    [ -e "$source" ] && names+=("$(basename "$source" .cpp)")
  done
fi
if [ "${#names[@]}" -eq 0 ]; then
  echo "no fuzzers in fuzz/" >&2
  exit 1
fi

failed=()
mkdir -p "$build/crashes" "$build/logs"
for name in "${names[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$name" ]; then
    cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  fi
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=("-dict=$root/fuzz/$name.dict")
  # fuzz/NAME.options: further libFuzzer options of that fuzzer (a memory limit, say).
  extra=()
  [ -f "$root/fuzz/$name.options" ] && read -r -a extra <"$root/fuzz/$name.options"

  log="$build/logs/$name.log"
  if [ -n "${QUORIX_FUZZ_RUNS:-}" ]; then
    limit=(-runs="$QUORIX_FUZZ_RUNS" -seed=1)
    echo "== $name: $QUORIX_FUZZ_RUNS inputs"
  else
    limit=(-max_total_time="$seconds")
    echo "== $name: ${seconds}s"
  fi
  # -timeout: an input that takes this long counts as a hang, which is a failure too.
  if "$build/bin/$name" "$corpus" "${dict[@]}" "${extra[@]}" "${limit[@]}" -timeout=10 \
      -artifact_prefix="$build/crashes/$name-" -print_final_stats=1 >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$log" | sed 's/^/   /' || true
  else
    echo "   FAILED: see $log"
    tail -n 30 "$log" | sed 's/^/   /'
    failed+=("$name")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzers that failed: ${failed[*]} (inputs in $build/crashes/)" >&2
  exit 1
fi
echo "all fuzzers ran without a failure"
