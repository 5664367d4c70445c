#!/bin/bash
# with-xvfb.sh COMMAND [ARG...]: runs COMMAND on an Xvfb server of its own.
# The server picks a free display number itself (-displayfd), so runs in
# parallel, from any number of build trees, never race for one. -noreset:
# without it the server resets when its last client leaves, and a test that
# connects during the reset is refused.
set -u
dir=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
if ! read -r -t 60 number <"$dir/display" || [ -z "$number" ]; then
  echo "with-xvfb: Xvfb did not start" >&2
  cat "$dir/log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
