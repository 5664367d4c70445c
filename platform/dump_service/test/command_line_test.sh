#!/bin/sh
# vudumper refuses bad command lines and unknown services with a message and
# a non-zero status; no registry runs here.
vudumper="$1"
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
export MIVO_IPC_DIR="$dir" VUDUMPER_STATE_DIR="$dir"
unset VUDUMPER_FIXTURE
status=0
# expected status | expected text on stderr | arguments
while IFS='|' read -r want text args; do
    # shellcheck disable=SC2086
    err=$(eval "\"$vudumper\" $args" 2>&1 >/dev/null)
    got=$?
    case "$err" in
        *"$text"*) ;;
        *) echo "vudumper $args: stderr '$err', expected '$text'"; status=1 ;;
    esac
    if [ "$got" -ne "$want" ]; then
        echo "vudumper $args: status $got, expected $want"
        status=1
    fi
done <<'CASES'
2|usage: vudumper -s SERVICE|
2|usage: vudumper -s SERVICE|-a x
2|usage: vudumper -s SERVICE|-s
2|usage: vudumper -s SERVICE|-x 1
2|bad service id "abc"|-s abc
2|bad service id "-5"|-s -5
2|bad service id "99999999999"|-s 99999999999
1|unknown request|-s 10 -a bogus
1|no registry|-s 4242 -a "-h"
CASES
exit $status
