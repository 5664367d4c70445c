#!/bin/bash
# script_payload as the build runs it: deterministic output, the functions
# it found, and clear refusals.
#   payload_writer_check.sh SCRIPT_PAYLOAD WORK_DIR
set -u
writer=$1 work=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rm -rf "$work" && mkdir -p "$work"

printf '/* c */\nclass A {\n  get x() {}\n}\nfunction f() {}\nexport default A;\n' > "$work/good.js"
"$writer" --source=a/good.js --list "$work/good.js" "$work/one.qexo" > "$work/list.txt" || fail "good script refused"
printf 'A\nA.get x\nf\n' | diff - "$work/list.txt" || fail "functions listed differ"
"$writer" --source=a/good.js "$work/good.js" "$work/two.qexo" || fail "second run refused"
cmp -s "$work/one.qexo" "$work/two.qexo" || fail "two runs wrote different payloads"

printf 'class A {\n/* open\n' > "$work/bad.js"
"$writer" --source=a/bad.js "$work/bad.js" "$work/bad.qexo" 2> "$work/bad.err"
[ $? = 1 ] || fail "a bad script did not exit 1"
grep -qF "script_payload: $work/bad.js: line 2: unterminated comment" "$work/bad.err" || fail "message: $(cat "$work/bad.err")"
[ -e "$work/bad.qexo" ] && fail "a bad script left a payload"

"$writer" --source=a "$work/missing.js" "$work/m.qexo" 2> /dev/null
[ $? = 1 ] || fail "a missing script did not exit 1"
"$writer" --source=a --export=noequals "$work/good.js" "$work/e.qexo" 2> /dev/null
[ $? = 2 ] || fail "a bad --export did not exit 2"
"$writer" "$work/good.js" "$work/e.qexo" 2> /dev/null
[ $? = 2 ] || fail "no --source did not exit 2"

echo "$failures failures"
[ "$failures" = 0 ]
