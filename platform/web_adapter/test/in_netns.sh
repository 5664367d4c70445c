#!/bin/sh
# Runs the test binary in a fresh network namespace; where the namespace is
# refused, runs it outside with MIVO_NETNS_REFUSED set so that it skips.
if unshare -n true 2>/dev/null; then
    exec unshare -n "$@"
fi
MIVO_NETNS_REFUSED=1 exec "$@"
