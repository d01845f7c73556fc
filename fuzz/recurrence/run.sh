#!/usr/bin/env bash
# Builds the recurrence fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in its own build folder, then fuzzes the RRULE
# reader, writers and expansion for a fixed time over the committed corpus.
# The seed is fixed so that a run in CI repeats what was checked before the
# change landed; ZARIZO_FUZZ_SEED=0 explores afresh.
# Exits non-zero on a crash, a hang, a sanitizer report or a failed check.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ZARIZO_FUZZ_BUILD_DIR:-$root/build-fuzz-recurrence}"
seconds="${ZARIZO_FUZZ_SECONDS:-60}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${ZARIZO_FUZZ_JOBS:-2}"

# New inputs go to a scratch folder: the committed corpus is only read.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The per-input limit is a hang detector, not a speed goal: under the
# sanitizers and a loaded machine an honest input that walks decades of a
# daily rule takes several seconds.
"$build/fuzz_recurrence" -seed="${ZARIZO_FUZZ_SEED:-20261215}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=512 \
  -artifact_prefix="$build/" -print_final_stats=1 "$work" "$here/corpus"
