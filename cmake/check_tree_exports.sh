#!/bin/sh
# check_tree_exports.sh CHECK MANIFEST: every line of MANIFEST names a
# shared library the tree built and the list of what it may export; each
# library's defined dynamic symbols must be exactly its list (CHECK is
# check_exports.sh). A library without a list fails too. Prints every
# difference, then how to see a library's table.
check="$1"
manifest="$2"
status=0
while read -r lib list; do
    [ -n "$lib" ] || continue
    if [ ! -f "$lib" ]; then
        continue  # not built in this configuration
    fi
    if [ ! -f "$list" ]; then
        echo "$(basename "$lib"): no export list $list"
        status=1
        continue
    fi
    if ! sh "$check" "$lib" "$list"; then
        status=1
    fi
done <"$manifest"
if [ $status -ne 0 ]; then
    echo "a table is shown by: nm -D --defined-only LIBRARY"
fi
exit $status
