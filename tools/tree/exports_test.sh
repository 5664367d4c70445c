#!/bin/sh
# The export check fails on a leaked export and on a missing one, naming
# each, and passes on an exact list.
check="$1"
lib="$2"
list="$3"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0
if out=$(sh "$check" "$lib" "$list"); then
    echo "a wrong list passed"
    status=1
fi
for line in "unlisted export: leaked_function" "missing export: absent_function"; do
    if ! printf '%s\n' "$out" | grep -qx -- "$line"; then
        echo "no line '$line' in:"
        printf '%s\n' "$out"
        status=1
    fi
done
printf 'listed_function\nleaked_function  # a comment\n' >"$work/exact"
if ! out=$(sh "$check" "$lib" "$work/exact"); then
    echo "the exact list failed:"
    printf '%s\n' "$out"
    status=1
fi
exit $status
