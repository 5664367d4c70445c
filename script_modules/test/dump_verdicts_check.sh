#!/bin/bash
# shell_dump's verdicts on shells it must find fault with.
#   dump_verdicts_check.sh SHELL_DUMP RENAMED_SHELL SILENT_SHELL WORK_DIR
set -u
dump=$1 renamed=$2 silent=$3 work=$4
failures=0
expect() {  # expect FILE TEXT
  grep -qF -- "$2" "$1" || { echo "FAIL: no \"$2\" in $1:"; cat "$1"; failures=$((failures + 1)); }
}
mkdir -p "$work"

"$dump" "$renamed" > "$work/renamed.txt" 2>&1
[ $? = 1 ] || { echo "FAIL: a failed check did not exit 1"; failures=$((failures + 1)); }
expect "$work/renamed.txt" "  note: getters taken from the export table, not named after the module"
expect "$work/renamed.txt" "  getters: NAPI_fixture_Original_GetJSCode NAPI_fixture_Original_GetQEXOCode"
expect "$work/renamed.txt" "  check magic: FAILED (5 bytes, shorter than the header)"
expect "$work/renamed.txt" "  check script position: FAILED"
expect "$work/renamed.txt" "  check script comment: FAILED"

"$dump" "$silent" > "$work/silent.txt" 2>&1
[ $? = 1 ] || { echo "FAIL: a shell that registers nothing did not exit 1"; failures=$((failures + 1)); }
expect "$work/silent.txt" "  check registration: FAILED (0 registrations)"

echo "not a library" > "$work/junk.so"
"$dump" "$work/junk.so" > "$work/junk.txt" 2>&1
[ $? = 1 ] || { echo "FAIL: an unreadable shell did not exit 1"; failures=$((failures + 1)); }
expect "$work/junk.txt" "shell_dump: $work/junk.so: cannot open:"

"$dump" --out > /dev/null 2>&1
[ $? = 2 ] || { echo "FAIL: bad usage did not exit 2"; failures=$((failures + 1)); }

echo "$failures failures"
[ "$failures" = 0 ]
