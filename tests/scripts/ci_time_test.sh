#!/usr/bin/env bash
# scripts/ci-time on a build folder as large as the real one: the whole
# summary comes out (slowest steps, the CPU total, the slowest tests), it
# ends with 0, and it leaves nothing behind in the folder.
set -euo pipefail
root="$1"
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
# Thousands of steps: more output than a pipe holds at once.
{
  echo "# ninja log v5"
  for i in $(seq 1 4000); do
    printf '%d\t%d\t0\tsrc/module_%d/CMakeFiles/a_long_object_name_for_step_%d.cpp.o\tdeadbeef\n' \
      0 $((i * 10)) "$i" "$i"
  done
} >"$build/.ninja_log"
mkdir -p "$build/Testing/Temporary"
{
  for i in $(seq 1 300); do echo "test_$i:group 1 $i.5"; done
  echo "---"
  echo "test_3:group"
} >"$build/Testing/Temporary/CTestCostData.txt"
before="$(ls -A "$build")"

status=0
out="$("$root/scripts/ci-time" "$build" 5 2>&1)" || status=$?
fail() {
  echo "ci-time: $1"
  echo "$out"
  exit 1
}
[ "$status" -eq 0 ] || fail "ended with $status"
grep -qx "slowest build steps:" <<<"$out" || fail "no build steps"
grep -q "40.0 s  src/module_4000/" <<<"$out" || fail "the slowest step is missing"
grep -q "in all (CPU time of every step)" <<<"$out" || fail "no CPU total"
grep -q "80020.0 s  in all" <<<"$out" || fail "a wrong CPU total"
grep -qx "slowest tests (seconds, average over their runs):" <<<"$out" || fail "no slowest tests"
grep -q "300.50 s  test_300:group" <<<"$out" || fail "the slowest test is missing"
[ "$(grep -c ' s  src/' <<<"$out")" -eq 5 ] || fail "not five build steps"
[ "$(grep -c ' s  test_' <<<"$out")" -eq 5 ] || fail "not five tests"
[ "$(ls -A "$build")" = "$before" ] || fail "left files behind: $(ls -A "$build")"
echo "ci-time: full summary"
