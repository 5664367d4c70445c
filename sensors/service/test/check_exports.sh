#!/bin/sh
# check_exports.sh LIBRARY LIST: the library's defined dynamic symbols are
# exactly the names of LIST (lines not starting with '#'), both ways.
lib="$1"
list="$2"
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort -u) || exit 1
wanted=$(grep -v '^#' "$list" | grep -v '^$' | sort -u)
status=0
for name in $wanted; do
    if ! printf '%s\n' "$defined" | grep -qx -- "$name"; then
        echo "missing export: $name"
        status=1
    fi
done
for name in $defined; do
    if ! printf '%s\n' "$wanted" | grep -qx -- "$name"; then
        echo "unexpected export: $name"
        status=1
    fi
done
exit $status
