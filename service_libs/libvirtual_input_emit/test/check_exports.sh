#!/bin/sh
# check_exports.sh LIBRARY LIST: the library's defined dynamic symbols are
# exactly the names of LIST (comments and blank lines aside).
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
nm -D --defined-only "$1" | awk '{print $3}' | sort -u > "$dir/actual"
grep -v -e '^#' -e '^$' "$2" | sort -u > "$dir/listed"
comm -23 "$dir/listed" "$dir/actual" | sed 's/^/missing export: /' > "$dir/report"
comm -13 "$dir/listed" "$dir/actual" | sed 's/^/unlisted export: /' >> "$dir/report"
cat "$dir/report"
[ ! -s "$dir/report" ]
