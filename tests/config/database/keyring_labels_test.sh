#!/usr/bin/env bash
# The keyring's items in a real Secret Service (gnome-keyring, unlocked, in
# a home and on a session bus of the test's own) carry labels that say what
# they hold.
#   keyring_labels_test.sh <checkout> <test program>
set -euo pipefail
root="$1"
program="$2"
for tool in gnome-keyring-daemon secret-tool dbus-send; do
  command -v "$tool" >/dev/null || { echo "keyring labels: $tool is missing: run scripts/install-deps"; exit 1; }
done
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/runtime"
chmod 700 "$dir/runtime"
cat >"$dir/inner.sh" <<'SH'
set -euo pipefail
printf test | gnome-keyring-daemon --foreground --unlock --components=secrets >"$HOME/daemon.log" 2>&1 &
daemon=$!
trap 'kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
  sleep 0.1
done
ZARIZO_REAL_KEYRING=1 "$PROGRAM" --gtest_filter=KeyringStore.ARealSecretServiceHoldsTheSecretsUnderTheirLabels
secret-tool search --all server zarizo-label-test >"$HOME/items" 2>&1 || true
SH
status=0
env -u DISPLAY HOME="$dir" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" \
  PROGRAM="$program" "$root/scripts/test-bus" bash "$dir/inner.sh" || status=$?
fail() {
  echo "keyring labels: $*"
  cat "$dir/daemon.log" 2>/dev/null || true
  cat "$dir/items" 2>/dev/null || true
  exit 1
}
[ "$status" -eq 0 ] || fail "the keyring test ended with $status"
grep -qx "label = Zarizo sign-in session (sb-session)" "$dir/items" || fail "the session has no label of its own"
grep -qx "label = zarizo-label-test key of the accounts and preferences in the local cache (cache-key-zarizo)" \
  "$dir/items" || fail "the cache key has no label of its own"
echo "keyring labels: each item says what it holds"
