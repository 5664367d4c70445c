#!/bin/sh
# netstate_test.sh BUILD_DIR: the network adapter against the net-manager
# service on rtnetlink in a network namespace of its own (veth pair, no
# traffic). Needs root; exits 77 (skipped) otherwise.
build="$1"
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: network namespaces need root"
    exit 77
fi
ns="mivo_netstate_$$"
host_if="mvh$$"
ns_if="mvn$$"
work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
    ip link del "$host_if" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/watch" ] && cat "$work/watch"; exit 1; }

if ! ip netns add "$ns" 2>/dev/null; then
    echo "SKIP: cannot make a network namespace"
    exit 77
fi
ip link add "$host_if" type veth peer name "$ns_if" || fail "veth pair"
ip link set "$ns_if" netns "$ns" || fail "move veth"
ip -n "$ns" link set "$ns_if" up
ip -n "$ns" addr add 10.77.0.2/24 dev "$ns_if"
ip link set "$host_if" up
ip -n "$ns" route add default via 10.77.0.1 dev "$ns_if" || fail "default route"

export MIVO_IPC_DIR="$work/ipc" MIVO_PARAM_DIR="$work/param" MIVO_NETMGR_BEARERS="$work/bearers"
mkdir -p "$MIVO_IPC_DIR" "$MIVO_PARAM_DIR"
echo "$ns_if wifi" > "$MIVO_NETMGR_BEARERS"

"$build/platform/ipc/ipc_registryd" & pids="$pids $!"
sleep 0.3
ip netns exec "$ns" "$build/platform/ipc/sa_host" "$build/platform/netmgr/libnet_manager_sa.so" & pids="$pids $!"

# Wait for the service: the demo answers online once it is registered.
state=""
for _ in $(seq 50); do
    state=$("$build/request/netstate_demo" 2>/dev/null)
    [ "$state" = "online 1 type 1 metered 0 roaming 0" ] && break
    sleep 0.1
done
[ "$state" = "online 1 type 1 metered 0 roaming 0" ] || fail "online state: '$state'"

# Two observers: both run the latest callback, so every change prints twice.
"$build/request/netstate_demo" watch twice > "$work/watch" 2>/dev/null & pids="$pids $!"
for _ in $(seq 50); do grep -q registered "$work/watch" && break; sleep 0.1; done

wait_lines() {  # PATTERN COUNT: COUNT lines matching PATTERN within 1 s
    for _ in $(seq 20); do
        [ "$(grep -c "$1" "$work/watch")" -ge "$2" ] && return 0
        sleep 0.05
    done
    return 1
}

ip -n "$ns" route del default
wait_lines "^change online 0" 2 || fail "no capabilities change through both observers after the route went"
[ "$("$build/request/netstate_demo" 2>/dev/null | cut -d' ' -f2)" = 0 ] || fail "IsOnline after the route went"

ip -n "$ns" route add default via 10.77.0.1 dev "$ns_if"
wait_lines "^change online 1 type 1" 2 || fail "no change when the route came back"

ip -n "$ns" link set "$ns_if" down
wait_lines "^change online 0 type 0 metered 0" 4 || fail "no loss within 1 s after the link went down"
grep -q "^first" "$work/watch" && fail "the replaced callback ran"
echo "PASS"
