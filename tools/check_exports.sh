#!/bin/sh
# check_exports.sh LIBRARY LIST: every name of LIST is a defined dynamic symbol.
lib="$1"
list="$2"
defined=$(nm -D --defined-only "$lib" | awk '{print $3}') || exit 1
missing=0
for name in $(grep -v '^#' "$list"); do
    if ! printf '%s\n' "$defined" | grep -qx -- "$name"; then
        echo "missing export: $name"
        missing=1
    fi
done
exit $missing
