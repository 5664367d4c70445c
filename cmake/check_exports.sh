#!/bin/sh
# check_exports.sh LIBRARY LIST: the defined dynamic symbols of LIBRARY are
# exactly the names of LIST (one a line, '#' starts a comment). Prints each
# listed name that is missing and each export that is not listed.
lib="$1"
list="$2"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
# A versioned name prints as name@@VERSION; the version is not part of it.
nm -D --defined-only "$lib" >"$work/nm" || exit 1
awk '{ sub(/@.*/, "", $NF); print $NF }' "$work/nm" | LC_ALL=C sort -u >"$work/exported"
sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$list" | LC_ALL=C sort -u >"$work/listed"
LC_ALL=C comm -13 "$work/exported" "$work/listed" | sed 's/^/missing export: /' >"$work/report"
LC_ALL=C comm -23 "$work/exported" "$work/listed" | sed 's/^/unlisted export: /' >>"$work/report"
if [ -s "$work/report" ]; then
    cat "$work/report"
    echo "$(basename "$lib"): the export table differs from $(basename "$list")"
    exit 1
fi
exit 0
