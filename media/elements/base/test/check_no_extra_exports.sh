#!/bin/sh
# check_no_extra_exports.sh LIBRARY LIST: the library defines no dynamic
# symbol of its own beyond LIST (template and inline instances the compiler
# must export, marked weak, are left out).
lib="$1"
list="$2"
extra=0
for name in $(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBR]$/ {print $3}'); do
    case "$name" in _init|_fini|_edata|_end|__bss_start) continue ;; esac
    if ! grep -v '^#' "$list" | grep -qx -- "$name"; then
        echo "unlisted export: $name"
        extra=1
    fi
done
exit $extra
