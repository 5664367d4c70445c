#!/bin/sh
# check_data.sh DUMP FILE: the capability file gives a record per codec
# element, in file order, and every codecName is an installed GStreamer element.
dump="$1"
file="$2"
out=$("$dump" --file "$file") || { echo "codec_caps_dump failed"; exit 1; }
names=$(printf '%s\n' "$out" | sed -n 's/^codecName: //p')
expected=$(grep -o '<\(Audio\|Video\)\(Decoder\|Encoder\)>' "$file" | wc -l)
got=$(printf '%s\n' "$names" | grep -c .)
if [ "$got" -ne "$expected" ] || [ "$got" -eq 0 ]; then
    echo "records: $got, codec elements: $expected"
    exit 1
fi
in_file=$(sed -n 's/.*codecName="\([^"]*\)".*/\1/p' "$file")
if [ "$in_file" != "$names" ]; then
    echo "records not in file order"
    exit 1
fi
status=0
for name in $names; do
    if ! gst-inspect-1.0 --exists "$name"; then
        echo "not a GStreamer element: $name"
        status=1
    fi
done
exit $status
