#!/usr/bin/env bash
# `cmake --install` into a fresh prefix gives a desktop application: a
# launcher entry and AppStream description that Debian's validators accept,
# the icon in the hicolor theme at every size, and a launcher that starts
# the installed program (through GLib's launcher, as a desktop's menu does).
#   install_test.sh <build folder>
set -euo pipefail
build="$1"
for tool in desktop-file-validate appstreamcli gio identify; do
  command -v "$tool" >/dev/null || { echo "install: $tool is missing: run scripts/install-deps"; exit 1; }
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# A prefix with a space in it: the launcher's Exec line must quote it.
prefix="$scratch/my apps"
fail() {
  echo "install: $*"
  exit 1
}
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "cmake --install failed"; }

entry="$prefix/share/applications/zarizo.desktop"
metainfo="$prefix/share/metainfo/com.zazevavi.zarizo.metainfo.xml"
[ -f "$entry" ] || fail "no launcher entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry: $(cat "$entry")"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli refused $metainfo"
# The validator takes an empty release version; software centres show it.
grep -Eq '<release version="[0-9]+\.[0-9]+\.[0-9]+"' "$metainfo" || fail "the release has no version: $(grep '<release' "$metainfo")"
grep -qx 'Exec="'"$prefix"'/bin/zarizo" %u' "$entry" || fail "the Exec line does not name the installed program: $(grep Exec "$entry")"
for scheme in com.zazevavi.kestrin com.zazevavi.kestrin.slack; do
  grep -q "^MimeType=.*x-scheme-handler/$scheme;" "$entry" || fail "the launcher does not claim $scheme"
done
grep -qx "Icon=zarizo" "$entry" || fail "no icon named"
[ -f "$prefix/share/icons/hicolor/scalable/apps/zarizo.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/zarizo.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
done

# The launcher starts the program, which paints its first frame and ends.
home="$scratch/home"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
env -u DISPLAY -u WAYLAND_DISPLAY -u ZARIZO_ASSET_DIR -u ZARIZO_MODULE_DIR HOME="$home" \
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen ZARIZO_EXIT_AFTER_FIRST_FRAME=1 ZARIZO_STARTUP_TRACE=1 \
  gio launch "$entry" >"$scratch/app.log" 2>&1 || fail "gio launch failed: $(cat "$scratch/app.log")"
for _ in $(seq 1 600); do
  if grep -q "first frame" "$scratch/app.log" && ! pgrep -f "^$prefix/bin/zarizo" >/dev/null; then
    echo "install: the launcher started the installed program"
    exit 0
  fi
  sleep 0.1
done
cat "$scratch/app.log"
fail "the installed program did not paint its first frame"
