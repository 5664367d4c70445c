#!/bin/sh
# Every folder under platform/ has its row in platform/README.md (first cell
# the folder name in backticks), and every row names a folder.
platform="$1"
readme="$platform/README.md"
if [ ! -f "$readme" ]; then
    echo "no $readme"
    exit 1
fi
rows=$(sed -n 's/^| *`\([^`]*\)` *|.*/\1/p' "$readme")
status=0
for dir in "$platform"/*/; do
    name=$(basename "$dir")
    if ! printf '%s\n' "$rows" | grep -qx -- "$name"; then
        echo "platform/$name has no row in platform/README.md"
        status=1
    fi
done
for name in $rows; do
    if [ ! -d "$platform/$name" ]; then
        echo "platform/README.md has a row for platform/$name, which does not exist"
        status=1
    fi
done
exit $status
