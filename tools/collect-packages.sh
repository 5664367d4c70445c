#!/usr/bin/env bash
# collect-packages.sh [ROOT]: prints the Debian package names listed in every
# packages.txt under ROOT (default: the tree), at any depth, one a line.
# Build trees (build/, or any folder holding a CMakeCache.txt) and hidden
# folders are skipped; in a file, '#' starts a comment and the first word of
# a line is the name.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
find "$root" -mindepth 1 \
  \( -type d \( -name '.*' -o -name build -o -exec test -e '{}/CMakeCache.txt' ';' \) -prune \) \
  -o -type f -name packages.txt -print | LC_ALL=C sort |
while read -r list; do
  while read -r name _ || [ -n "${name:-}" ]; do
    case "$name" in ''|'#'*) ;; *) printf '%s\n' "$name" ;; esac
  done < "$list"
done
