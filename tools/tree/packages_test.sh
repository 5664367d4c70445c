#!/bin/sh
# The package collection finds lists at any depth and skips build trees and
# hidden folders.
collect="$1"
root=$(mktemp -d) || exit 1
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/sub/comp" "$root/a/b/c/d" "$root/build/default/x" "$root/out/CMakeFiles/y" "$root/.git/z"
printf 'one-dev\n' >"$root/sub/packages.txt"
printf '# comment\n\ntwo-dev  why it is needed\nthree-dev\n' >"$root/sub/comp/packages.txt"
printf 'deep-dev' >"$root/a/b/c/d/packages.txt"  # no final line feed
printf 'from-build\n' >"$root/build/default/x/packages.txt"
: >"$root/out/CMakeCache.txt"
printf 'from-build-tree\n' >"$root/out/CMakeFiles/y/packages.txt"
printf 'from-hidden\n' >"$root/.git/z/packages.txt"
got=$("$collect" "$root" | LC_ALL=C sort | tr '\n' ' ')
want="deep-dev one-dev three-dev two-dev "
if [ "$got" != "$want" ]; then
    echo "collected: $got"
    echo "expected:  $want"
    exit 1
fi
