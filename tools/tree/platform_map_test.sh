#!/bin/sh
# Every folder under platform/ has its row in platform/README.md (first cell
# the folder name in backticks).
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
exit $status
