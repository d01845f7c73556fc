#!/usr/bin/env bash
# scripts/test-bus keeps a test off the session bus it was started from: a
# "developer's" bus whose keyring and notification daemon write a mark when
# anything asks for them, and the keyring's own test run through the
# wrapper, which must pass without leaving a mark. The same test run without
# the wrapper shows that the mark would be written.
#   private_bus_test.sh <checkout> <test program> <gtest filter>
set -euo pipefail
root="$1"
program="$2"
filter="$3"
dir="$(mktemp -d)"
daemon=""
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir "$dir/services"
cat >"$dir/answer" <<SH
#!/bin/sh
echo "\$0 \$*" >>"$dir/reached"
exit 1
SH
chmod +x "$dir/answer"
for name in org.freedesktop.secrets org.freedesktop.Notifications; do
  printf '[D-BUS Service]\nName=%s\nExec=%s %s\n' "$name" "$dir/answer" "$name" >"$dir/services/$name.service"
done
cat >"$dir/developer.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$dir</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$dir/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
exec 3< <(dbus-daemon --config-file="$dir/developer.conf" --nofork --print-address=1 --print-pid=1 2>/dev/null)
read -r address <&3
read -r daemon <&3
export DBUS_SESSION_BUS_ADDRESS="$address"

status=0
"$root/scripts/test-bus" "$program" --gtest_filter="$filter" >"$dir/log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || [ -e "$dir/reached" ]; then
  cat "$dir/log"
  [ -e "$dir/reached" ] && echo "the developer's bus was reached: $(cat "$dir/reached")"
  echo "private bus: the test ended with $status"
  exit 1
fi

# Without the wrapper the same run asks the developer's bus.
"$program" --gtest_filter="$filter" >/dev/null 2>&1 || true
if [ ! -e "$dir/reached" ]; then
  echo "private bus: the fixture's services were never asked for, so the check above proves nothing"
  exit 1
fi
echo "private bus: the test ran apart from the developer's bus"
