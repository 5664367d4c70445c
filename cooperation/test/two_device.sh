#!/bin/sh
# two_device.sh IPC_REGISTRYD INPUT_SVC INPUT_INJECT COOP_HOST COOP_CLIENT COOP_CTL DM_CTL
# Three devices in network namespaces whose veth links meet on a bridge,
# each with its own IPC registry, input_svc, coop_host and a 1920 x 1080
# display; they share only the peer-link discovery and device-profile
# directories. Device A lends
# its mouse and keyboard to device B and takes them back, once by its own
# deactivation and once by B handing them back (come-back); then B's link
# goes down during a cooperation and A must be free again within 30 s;
# last B relays A's mouse on to the third device C.
# Exit 77 (skipped) without root or network namespaces.
set -u
REGISTRY=$1 INPUT_SVC=$2 INJECT=$3 HOST=$4 CLIENT=$5 CTL=$6 DM=$7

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
    ip netns exec "$ns" env MIVO_IPC_DIR="$work/$d/ipc" MIVO_CALL_JOURNAL_DIR="$work/$d" \
        MIVO_MESTREL_DIR="$work/mestrel" MIVO_MESTREL_ADDRESS="$addr" MIVO_MESTREL_NETWORK_ID="$id" \
        MIVO_DEVICE_PROFILE_DIR="$work/profile" "$@"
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

for d in A B C; do
    mkdir -p "$work/$d/ipc"
    printf 'display_width 1920\ndisplay_height 1080\n' >"$work/$d/script"
    on "$d" "$REGISTRY" >"$work/$d/registry.out" 2>&1 &
    pids="$pids $!"
    on "$d" "$INPUT_SVC" >"$work/$d/input.out" 2>&1 &
    pids="$pids $!"
    wait_for 10 has_line "$work/$d/input.out" ready || fail "input_svc of $d did not start"
    eval "id=\$ID_$d"
    on "$d" "$HOST" --network-id "$id" --drag-cancel >"$work/$d/host.out" 2>&1 &
    pids="$pids $!"
    wait_for 10 has_line "$work/$d/host.out" ready || fail "coop_host of $d did not start"
done

mouse=$(on A "$INJECT" add --name "USB mouse" --phys usb-mouse-a --pointer) || fail "no mouse on A"
on A "$INJECT" add --name "USB keyboard" --phys usb-kbd-a --keyboard --keyboard-type 2 >/dev/null ||
    fail "no keyboard on A"

# Each device online on the other, both prepared (the clients stay: a
# client that goes is a lost session).
for pair in "A B" "B A" "A C" "C A" "B C" "C B"; do
    set -- $pair
    eval "peer=\$ID_$2"
    wait_for 10 on "$1" "$DM" online "$peer" || fail "$1 did not take $2 online"
done
for d in A B C; do
    on "$d" "$CLIENT" prepare >"$work/$d/prepare.out" 2>&1 &
    pids="$pids $!"
    wait_for 10 has_line "$work/$d/journal" "input AddMonitor " || fail "$d did not prepare"
done

on A "$INJECT" pointer --x 1919 --y 400 --device "$mouse" >/dev/null || fail "the pointer move was refused"
wait_for 5 on A "$CTL" dump || fail "no dump of A"
on A "$CLIENT" activate 1 "$ID_B" "$mouse" >"$work/A/activate.out" 2>&1 &
pids="$pids $!"
wait_for 10 state_is A out || fail "A is not out"
wait_for 10 state_is B in || fail "B is not in"
echo "two_device: A out, B in"
wait_for 5 has_line "$work/B/journal" "input SetPointerLocation 19 399" || fail "B's pointer is not at (19, 399)"
has_line "$work/B/journal" "input SetPointerVisible true" || fail "B's pointer is not shown"
echo "two_device: B's pointer at (19, 399), shown"

on A "$CLIENT" deactivate 2 false >"$work/A/deactivate.out" 2>&1 &
pids="$pids $!"
wait_for 10 state_is A free || fail "A is not free after the deactivation"
wait_for 10 state_is B free || fail "B is not free after the deactivation"
wait_for 5 has_line "$work/A/deactivate.out" 'coordination msgId=2 userData=2 networkId="" message=5' ||
    fail "A's requester did not get message 5"
echo "two_device: both free, A's requester got message 5"

# Come-back: B, driven by A's mouse, activates toward A with that mouse as
# B sees it (the device distributed input makes, named as such, with A as
# its origin): B stops the forwarding from A and both end free.
on A "$CLIENT" activate 3 "$ID_B" "$mouse" >"$work/A/activate2.out" 2>&1 &
pids="$pids $!"
wait_for 10 state_is A out || fail "A is not out again"
wait_for 10 state_is B in || fail "B is not in again"
dhid=$(on A "$CTL" dump | sed -n 's/^coordinationState:out | startDeviceDhid:\([^ ]*\) .*/\1/p')
[ "${#dhid}" = 70 ] || fail "A's dump does not give the whole start dhid (\"$dhid\")"
lent=$(on B "$INJECT" add --name "DistributedInput USB mouse" --phys "x|$ID_A|$dhid" --pointer) ||
    fail "no lent mouse on B"
on B "$CLIENT" activate 6 "$ID_A" "$lent" >"$work/B/comeback.out" 2>&1 &
pids="$pids $!"
wait_for 10 state_is B free || fail "B is not free after the come-back"
wait_for 10 state_is A free || fail "A is not free after the come-back"
has_line "$work/B/journal" "dinput StopRemoteInput $ID_A $dhid" || fail "B did not stop the forwarding from A"
echo "two_device: come-back from B to A, both free"

# B's link goes down during a cooperation: A frees itself.
on A "$CLIENT" activate 4 "$ID_B" "$mouse" >"$work/A/activate3.out" 2>&1 &
pids="$pids $!"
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
on A "$CLIENT" activate 7 "$ID_B" "$mouse" >"$work/A/activate4.out" 2>&1 &
pids="$pids $!"
wait_for 20 state_is A out || fail "A is not out toward B again"
wait_for 10 state_is B in || fail "B is not in again"
mark=$(wc -l <"$work/B/journal")
on B "$CLIENT" activate 8 "$ID_C" "$lent" >"$work/B/relay.out" 2>&1 &
pids="$pids $!"
wait_for 10 state_is B free || fail "B is not free after the relay"
wait_for 10 state_is C in || fail "C is not in after the relay"
state_is A out || fail "A is not out after the relay"
order=$(tail -n +"$((mark + 1))" "$work/B/journal" | grep "^dinput " | sed 's/ Input_[0-9a-f]*//g')
expected="dinput PrepareRemoteInput $ID_C $ID_A
dinput StartRemoteInput $ID_C $ID_A
dinput StopRemoteInput $ID_A"
[ "$order" = "$expected" ] || fail "B's relay requests: $order"
wait_for 5 remote_of_a_is_c || fail "A did not learn C as its remote"
echo "two_device: relay from B to C in order, A's remote is C"
# A sanitizer build's programs report on their output.
if grep -l "ERROR: AddressSanitizer\|WARNING: ThreadSanitizer\|runtime error:" "$work"/*/*.out; then
    fail "a program of the devices reported a sanitizer error"
fi
echo "two_device: PASS"
exit 0
