#!/bin/sh
# vkbd_demo_test.sh UINPUT_EMUL VKBD_DEMO: types "ab" under the emulator and
# checks the log: the bits twice, the setup record, the create, the events.
set -eu
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$1" --log "$log" -- "$2" --type ab
fail() { echo "vkbd_demo log: $1"; cat "$log"; exit 1; }
[ "$(grep -c ' UI_SET_EVBIT 1$' "$log")" -eq 2 ] || fail "EV_KEY not set twice"
[ "$(grep -c ' UI_SET_KEYBIT ' "$log")" -eq 430 ] || fail "not 2 x 215 key bits"
keys=$(grep ' UI_SET_KEYBIT ' "$log" | awk '{print $4}' | head -215 | tr '\n' ' ')
again=$(grep ' UI_SET_KEYBIT ' "$log" | awk '{print $4}' | tail -215 | tr '\n' ' ')
[ "$keys" = "$again" ] || fail "the two key passes differ"
case "$keys" in "1 2 3 "*" 83 85 "*" 240 211 "*" 464 522 523 141 "*" 101 112 118 120 ") ;; *) fail "key order: $keys" ;; esac
grep -q 'setup name="VSoC keyboard" bus=3 vendor=0x6006 product=0x6008 version=1$' "$log" || fail "setup record"
events=$(sed -n '/UI_DEV_CREATE$/,$p' "$log" | grep ' event ' | sed 's/.* event //' | tr '\n' ';')
expected="type=1 code=30 value=1;type=0 code=0 value=0;type=1 code=30 value=0;type=0 code=0 value=0;"
expected="${expected}type=1 code=48 value=1;type=0 code=0 value=0;type=1 code=48 value=0;type=0 code=0 value=0;"
[ "$events" = "$expected" ] || fail "events after the create: $events"
tail -n 2 "$log" | head -n 1 | grep -q 'UI_DEV_DESTROY$' || fail "no destroy before the close"
tail -n 1 "$log" | grep -q 'closed$' || fail "no close"
echo "vkbd_demo: log as expected"
