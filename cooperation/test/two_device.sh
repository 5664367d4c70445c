#!/bin/sh
# two_device.sh IPC_REGISTRYD INPUT_SVC INPUT_INJECT COOP_HOST COOP_CLIENT COOP_CTL DM_CTL DINPUT_SVC
# Three devices in network namespaces whose veth links meet on a bridge,
# each with its own IPC registry, input_svc, dinput_svc (forwarding),
# coop_host and a 1920 x 1080 display; they share only the soft-bus
# discovery and device-profile directories. Device A lends its mouse and
# keyboard to device B (keys typed on A reach B, POWER stays on A, a letter
# does not) and takes them back, once by its own deactivation and once by B
# handing them back (come-back); A and C activate toward each other with the
# button held;
# B's link goes down during a cooperation and A must be free again within
# 30 s; last B relays A's mouse on to the third device C.
# Exit 77 (skipped) without root or network namespaces.
set -u
REGISTRY=$1 INPUT_SVC=$2 INJECT=$3 HOST=$4 CLIENT=$5 CTL=$6 DM=$7 DINPUT_SVC=$8

# The crossing activations need both hosts to serve their requests at once,
# which the scheduler does not promise: a run where one host served its
# request first ends with 3 and the whole run is made again, three times at
# most.
if [ -z "${TWO_DEVICE_ATTEMPT:-}" ]; then
    for attempt in 1 2 3; do
        TWO_DEVICE_ATTEMPT=$attempt sh "$0" "$@"
        rc=$?
        [ "$rc" -eq 3 ] || exit "$rc"
        echo "two_device: the crossing requests were not served at once; again"
    done
    exit 1
fi

if [ "$(id -u)" != 0 ]; then
    echo "two_device: skipped: network namespaces need root"
    exit 77
fi
tag=$(($$ % 100000))
NS_A=mivo2a$tag
NS_B=mivo2b$tag
NS_C=mivo2c$tag
NS_HUB=mivo2h$tag
ID_A=aaaa010000000001
ID_B=bbbb020000000002
ID_C=cccc030000000003
ADDR_A=10.231.9.1
ADDR_B=10.231.9.2
ADDR_C=10.231.9.3
work=$(mktemp -d /tmp/coop_two_device.XXXXXX) || exit 1
pids=""

cleanup() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    for ns in "$NS_A" "$NS_B" "$NS_C" "$NS_HUB"; do
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "two_device: FAIL: $*"
    for d in A B C; do
        echo "--- device $d dump:"
        on "$d" "$CTL" dump 2>&1
        echo "--- device $d journal (last lines):"
        tail -n 15 "$work/$d/journal" 2>/dev/null
    done
    exit 1
}

# The devices' links meet on a bridge in a namespace of their own.
setup() {
    ip netns add "$NS_HUB" && ip -n "$NS_HUB" link add hub type bridge && ip -n "$NS_HUB" link set hub up || return 1
    for d in A B C; do
        eval "ns=\$NS_$d addr=\$ADDR_$d"
        low=$(echo "$d" | tr ABC abc)
        ip netns add "$ns" &&
            ip link add "v$low$tag" netns "$ns" type veth peer name "h$low$tag" netns "$NS_HUB" &&
            ip -n "$NS_HUB" link set "h$low$tag" master hub &&
            ip -n "$NS_HUB" link set "h$low$tag" up &&
            ip -n "$ns" addr add "$addr/24" dev "v$low$tag" &&
            ip -n "$ns" link set "v$low$tag" up &&
            ip -n "$ns" link set lo up || return 1
    done
}
if ! setup 2>/dev/null; then
    echo "two_device: skipped: cannot set up the namespaces"
    exit 77
fi
mkdir -p "$work/mestrel" "$work/profile"

# on DEVICE COMMAND...: runs the command as a process of that device.
on() {
    d=$1
    shift
    eval "ns=\$NS_$d addr=\$ADDR_$d id=\$ID_$d"
    $launch ip netns exec "$ns" env MIVO_IPC_DIR="$work/$d/ipc" MIVO_CALL_JOURNAL_DIR="$work/$d" \
        MIVO_MESTREL_DIR="$work/mestrel" MIVO_MESTREL_ADDRESS="$addr" MIVO_MESTREL_NETWORK_ID="$id" \
        MIVO_DEVICE_PROFILE_DIR="$work/profile" MIVO_DINPUT_FORWARD=1 "$@"
}

launch=""

# spawn DEVICE OUTPUT COMMAND...: the command in the background, its
# output appended to OUTPUT; its pid (the program's own) goes to spawned.
spawn() {
    d=$1
    out=$2
    shift 2
    (launch=exec; on "$d" "$@") >>"$out" 2>&1 &
    spawned=$!
    pids="$pids $spawned"
}

# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
    limit=$(($1 * 10))
    shift
    i=0
    while [ $i -lt $limit ]; do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

has_line() { grep -qF -- "$2" "$1"; }
state_is() { on "$1" "$CTL" dump | grep -q "^coordinationState:$2 "; }
# The dump cuts the remote id to 6 characters.
remote_of_a_is_c() { on A "$CTL" dump | grep -q "remoteNetworkId:cccc03 "; }

# start_host DEVICE: its coop_host, whose pid goes to host_DEVICE.
start_host() {
    eval "id=\$ID_$1"
    spawn "$1" "$work/$1/host.out" "$HOST" --network-id "$id" --drag-cancel
    eval "host_$1=$spawned"
    wait_for 10 has_line "$work/$1/host.out" ready || fail "coop_host of $1 did not start"
}

for d in A B C; do
    mkdir -p "$work/$d/ipc"
    printf 'display_width 1920\ndisplay_height 1080\n' >"$work/$d/script"
    spawn "$d" "$work/$d/registry.out" "$REGISTRY"
    spawn "$d" "$work/$d/input.out" "$INPUT_SVC"
    wait_for 10 has_line "$work/$d/input.out" ready || fail "input_svc of $d did not start"
    spawn "$d" "$work/$d/dinput.out" "$DINPUT_SVC"
    wait_for 10 has_line "$work/$d/dinput.out" ready || fail "dinput_svc of $d did not start"
    start_host "$d"
done

mouse=$(on A "$INJECT" add --name "USB mouse" --phys usb-mouse-a --pointer) || fail "no mouse on A"
keyboard=$(on A "$INJECT" add --name "USB keyboard" --phys usb-kbd-a --keyboard --keyboard-type 2) ||
    fail "no keyboard on A"

# Each device online on the other, both prepared (the clients stay: a
# client that goes is a lost session).
for pair in "A B" "B A" "A C" "C A" "B C" "C B"; do
    set -- $pair
    eval "peer=\$ID_$2"
    wait_for 10 on "$1" "$DM" online "$peer" || fail "$1 did not take $2 online"
done
for d in A B C; do
    spawn "$d" "$work/$d/prepare.out" "$CLIENT" prepare
    wait_for 10 has_line "$work/$d/journal" "input AddMonitor " || fail "$d did not prepare"
done

on A "$INJECT" pointer --x 1919 --y 400 --device "$mouse" >/dev/null || fail "the pointer move was refused"
wait_for 5 on A "$CTL" dump || fail "no dump of A"
spawn A "$work/A/activate.out" "$CLIENT" activate 1 "$ID_B" "$mouse"
wait_for 10 state_is A out || fail "A is not out"
wait_for 10 state_is B in || fail "B is not in"
echo "two_device: A out, B in"
wait_for 5 has_line "$work/B/journal" "input SetPointerLocation 19 399" || fail "B's pointer is not at (19, 399)"
has_line "$work/B/journal" "input SetPointerVisible true" || fail "B's pointer is not shown"
echo "two_device: B's pointer at (19, 399), shown"

# lent_on DEVICE NAME: the id of the device of that name that A lends to
# DEVICE ("<id> x|<A's id>|<dhid> DistributedInput <name>" in its list).
lent_on() {
    on "$1" "$INJECT" list | awk -v origin="x|$ID_A|" -v name="DistributedInput $2" \
        'index($2, origin) == 1 && substr($0, length($1) + length($2) + 3) == name { print $1 }'
}
lent_keyboard_on_b() { [ -n "$(lent_on B "USB keyboard")" ]; }
wait_for 5 lent_keyboard_on_b || fail "A's keyboard does not appear on B"
keyboard_b=$(lent_on B "USB keyboard")
# A letter typed on A reaches B from the lent keyboard and no monitor of A;
# POWER is re-injected on A past the interceptor (flag 1, beside the
# injection's own flag 2).
on A "$INJECT" key --code 2017 --device "$keyboard" >/dev/null || fail "the letter was refused on A"
on A "$INJECT" key --code 18 --device "$keyboard" >/dev/null || fail "POWER was refused on A"
wait_for 5 has_line "$work/B/journal" "input_svc key 2017 2 device $keyboard_b flags 2 " ||
    fail "the letter typed on A did not reach B's input_svc from the lent keyboard"
wait_for 5 has_line "$work/A/journal" "input_svc key 18 2 device $keyboard flags 3 monitors" ||
    fail "POWER was not re-injected on A"
has_line "$work/A/journal" "input SimulateInputEvent key 18 2 flags 3" || fail "A's host did not re-inject POWER"
has_line "$work/A/journal" "input_svc key 2017 2 device $keyboard flags 2 intercepted" ||
    fail "the letter was not intercepted on A"
if grep -q "^input_svc key 2017 .* monitors\|^input SimulateInputEvent key 2017 " "$work/A/journal"; then
    fail "the letter typed on A was seen on A"
fi
echo "two_device: keys typed on A reach B, POWER re-injected on A, the letter not seen on A"

spawn A "$work/A/deactivate.out" "$CLIENT" deactivate 2 false
wait_for 10 state_is A free || fail "A is not free after the deactivation"
wait_for 10 state_is B free || fail "B is not free after the deactivation"
wait_for 5 has_line "$work/A/deactivate.out" 'coordination msgId=2 userData=2 networkId="" message=5' ||
    fail "A's requester did not get message 5"
echo "two_device: both free, A's requester got message 5"

# Come-back: B, driven by A's mouse, activates toward A with that mouse as
# B sees it (the device distributed input made, named as such, with A as
# its origin): B stops the forwarding from A and both end free.
spawn A "$work/A/activate2.out" "$CLIENT" activate 3 "$ID_B" "$mouse"
wait_for 10 state_is A out || fail "A is not out again"
wait_for 10 state_is B in || fail "B is not in again"
dhid=$(on A "$CTL" dump | sed -n 's/^coordinationState:out | startDeviceDhid:\([^ ]*\) .*/\1/p')
[ "${#dhid}" = 70 ] || fail "A's dump does not give the whole start dhid (\"$dhid\")"
lent=$(lent_on B "USB mouse")
[ -n "$lent" ] && on B "$INJECT" list | grep -qF "$lent x|$ID_A|$dhid DistributedInput USB mouse" ||
    fail "A's mouse is not on B as x|A|<its dhid>"
spawn B "$work/B/comeback.out" "$CLIENT" activate 6 "$ID_A" "$lent"
wait_for 10 state_is B free || fail "B is not free after the come-back"
wait_for 10 state_is A free || fail "A is not free after the come-back"
has_line "$work/B/journal" "dinput StopRemoteInput $ID_A $dhid" || fail "B did not stop the forwarding from A"
echo "two_device: come-back from B to A, both free"

# A and C, each with button 0 held, activate toward each other at the same
# instant: both hosts are stopped while the requests are queued and go on
# together, so each holds its lock through the filter wait while the
# other's start waits for it, and both time out. The late starts leave both
# in a start nobody answers, until C's host goes and A resets.
mouse_c=$(on C "$INJECT" add --name "USB mouse" --phys usb-mouse-c --pointer) || fail "no mouse on C"
on A "$INJECT" pointer --x 1000 --y 400 --device "$mouse" --button 0 >/dev/null || fail "A's press was refused"
on C "$INJECT" pointer --x 10 --y 400 --device "$mouse_c" --button 0 >/dev/null || fail "C's press was refused"
sleep 0.2
kill -STOP "$host_A" "$host_C"
spawn A "$work/A/cross.out" "$CLIENT" activate 10 "$ID_C" "$mouse"
cross_a=$spawned
spawn C "$work/C/cross.out" "$CLIENT" activate 11 "$ID_A" "$mouse_c"
cross_c=$spawned
# Both requests lie in the stopped hosts' sockets once each client waits
# for its answer (a fixed pause lost the race on a loaded machine).
awaiting_answers() {
    for p in "$@"; do
        # Blocked receiving on the host's sequenced-packet socket.
        grep -q __skb_wait_for_more_packets "/proc/$p/wchan" 2>/dev/null || return 1
    done
}
wait_for 10 awaiting_answers "$cross_a" "$cross_c" || fail "the crossing requests were not both sent"
kill -CONT "$host_A" "$host_C"
crossing_timed_out() {
    wait_for 10 has_line "$work/$1/cross.out" "coordination msgId=2 userData=$2 networkId=\"\" message=20900001"
}
if ! crossing_timed_out A 10 || ! crossing_timed_out C 11; then
    # One host served its request before the other's arrived: one device
    # went in, which is a sound outcome but not the one this step checks.
    if state_is A in || state_is C in; then
        echo "two_device: one crossing activation was served first"
        exit 3
    fi
    fail "the crossing activations did not both time out"
fi
on A "$INJECT" pointer --x 1000 --y 400 --device "$mouse" >/dev/null || fail "A's release was refused"
kill "$host_C"
a_not_starting() { on A "$CTL" dump | grep -q "isStarting:false"; }
wait_for 10 a_not_starting || fail "A's unanswered start did not end with C's host"
start_host C
for d in A B; do
    eval "peer=\$ID_$d"
    wait_for 10 on C "$DM" online "$peer" || fail "C did not take $d online again"
done
spawn C "$work/C/prepare2.out" "$CLIENT" prepare
echo "two_device: crossing activations with the button held both timed out"

# B's link goes down during a cooperation: A frees itself.
spawn A "$work/A/activate3.out" "$CLIENT" activate 4 "$ID_B" "$mouse"
wait_for 10 state_is A out || fail "A is not out a third time"
wait_for 10 state_is B in || fail "B is not in a third time"
centred=$(grep -c "input SetPointerLocation 960 540" "$work/A/journal")
ip -n "$NS_B" link set "vb$tag" down
wait_for 30 state_is A free || fail "A is not free within 30 s of B's link going down"
# The reset out of a cooperation puts A's pointer at the display's centre.
wait_for 5 [ "$(grep -c "input SetPointerLocation 960 540" "$work/A/journal")" -gt "$centred" ] ||
    fail "A's pointer was not centred by the reset"
echo "two_device: A free again after B's link went down, its pointer centred"
ip -n "$NS_B" link set "vb$tag" up
wait_for 30 state_is B free || fail "B is not free after its link came back"

# Relay: B, driven by A's mouse, activates toward a third device C: B
# prepares and starts the forwarding from A to C, then stops A's to itself;
# C is driven by A's mouse now and A learns its new remote.
spawn A "$work/A/activate4.out" "$CLIENT" activate 7 "$ID_B" "$mouse"
wait_for 20 state_is A out || fail "A is not out toward B again"
wait_for 10 state_is B in || fail "B is not in again"
lent=$(lent_on B "USB mouse")
[ -n "$lent" ] || fail "A's mouse is not on B again"
mark=$(wc -l <"$work/B/journal")
spawn B "$work/B/relay.out" "$CLIENT" activate 8 "$ID_C" "$lent"
wait_for 10 state_is B free || fail "B is not free after the relay"
wait_for 10 state_is C in || fail "C is not in after the relay"
state_is A out || fail "A is not out after the relay"
order=$(tail -n +"$((mark + 1))" "$work/B/journal" | grep "^dinput " | sed 's/ Input_[0-9a-f]*//g')
expected="dinput PrepareRemoteInput $ID_C $ID_A
dinput StartRemoteInput $ID_C $ID_A
dinput StopRemoteInput $ID_A"
[ "$order" = "$expected" ] || fail "B's relay requests: $order"
wait_for 5 remote_of_a_is_c || fail "A did not learn C as its remote"
lent_mouse_on_c() { [ -n "$(lent_on C "USB mouse")" ]; }
wait_for 5 lent_mouse_on_c || fail "A's mouse did not move on to C"
echo "two_device: relay from B to C in order, A's remote is C"

# A sanitizer build's programs report on their output.
if grep -l "ERROR: AddressSanitizer\|WARNING: ThreadSanitizer\|runtime error:" "$work"/*/*.out; then
    fail "a program of the devices reported a sanitizer error"
fi
echo "two_device: PASS"
exit 0
