#!/usr/bin/env bash
# Builds the HTML sanitizer fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in its own build folder, then fuzzes mail HTML
# for a fixed time over the committed corpus. The test run fuzzes a few
# seconds with the fixed seed, so that a run in CI repeats what was checked
# before the change landed; ZARIZO_FUZZ_SEED=0 explores afresh.
# Exits non-zero on a crash, a hang, a sanitizer report or a failed check.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ZARIZO_FUZZ_BUILD_DIR:-$root/build-fuzz-web}"
seconds="${ZARIZO_FUZZ_SECONDS:-120}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZARIZO_FUZZ=ON -DZARIZO_BUILD_TESTS=ON -DZARIZO_BUILD_BENCH=OFF -DZARIZO_ONLY="platform" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "${ZARIZO_FUZZ_JOBS:-3}" --target fuzz_html_sanitizer

# New inputs go to a scratch folder: the committed corpus is only read.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$build/tests/platform/web/sanitizer_fuzz/fuzz_html_sanitizer" -seed="${ZARIZO_FUZZ_SEED:-20261221}" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix="$build/" -print_final_stats=1 "$work" "$here/corpus"
