#!/bin/bash
# Checks the built UI component shells from outside: shell_dump's rows,
# records and verdicts, the module tables of the payloads, the verifier's
# verdict on them, the dynamic exports and the stack flags.
#   shells_check.sh SHELL_DUMP LUMO_VERIFIER SHELL_LIST MODULE_TABLE WORK_DIR
set -u
dump=$1 verifier=$2 list=$3 table=$4 work=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work/out"
mapfile -t shells < <(cut -d'|' -f1 "$list")
"$dump" --out "$work/out" "${shells[@]}" > "$work/dump.txt" 2> "$work/dump.err" || fail "shell_dump exited $?"
grep -q "FAILED" "$work/dump.txt" && fail "checks failed: $(grep FAILED "$work/dump.txt" | head -3)"
[ -s "$work/dump.err" ] && fail "shell_dump logged: $(head -3 "$work/dump.err")"
[ "$(grep -c ' | ' "$work/dump.txt")" = 19 ] || fail "$(grep -c ' | ' "$work/dump.txt") shells dumped"

# The section of one shell in the dump.
section() { awk -v name="$1 | " 'index($0, name) == 1 {on = 1; print; next} /^[^ ]/ {on = 0} on' "$work/dump.txt"; }

while IFS='|' read -r library module getter register exports; do
  [[ "$library" = \#* ]] && continue
  path=$(grep "/$library.so|" "$list" | cut -d'|' -f1)
  [ -n "$path" ] || { fail "$library not built"; continue; }
  text=$(section "$library")
  row=$(echo "$text" | head -1 | cut -d'|' -f1-4,6 | sed 's/ | /|/g; s/ *$//')
  [ "$row" = "$library|$module|Node-API||-" ] || fail "$library row: $row"
  echo "$text" | grep -qxF "  record: napi_module nm_version=1 nm_flags=0 nm_filename=null nm_register_func=null nm_modname=\"$module\" nm_priv=null reserved=null" \
    || fail "$library record: $(echo "$text" | grep record:)"
  echo "$text" | grep -qxF "  getters: $getter" || fail "$library getters: $(echo "$text" | grep getters:)"
  want="  exports:"
  for name in $exports; do
    local_name=$name; [ "$name" = default ] && local_name='*default*'
    want="$want $name from $local_name"
  done
  echo "$text" | grep -qxF -- "$want" || fail "$library: $(echo "$text" | grep exports:), table: $exports"
  for check in lengths magic checksum version "file size" classes "literal arrays" regions "module table"; do
    echo "$text" | grep -qxF "  check $check: OK" || fail "$library: no OK for $check"
  done
  expected=stored; [ "$module" = data.cloudExtension ] && expected=untouched
  echo "$text" | grep -qxF "  length without start: $expected" \
    || fail "$library: $(echo "$text" | grep 'length without start')"

  "$verifier" --input_file="$work/out/$module.qexo" > /dev/null 2>&1 || fail "$module.qexo does not verify"
  defined=$(nm -D --defined-only "$path" | awk '{print $3}' | sort | tr '\n' ' ')
  [ "$defined" = "$getter " ] || fail "$library exports: $defined"
  nm -D --undefined-only "$path" | grep -q ' napi_module_register$' || fail "$library does not call napi_module_register"
  nm -C "$path" | grep -qF " t (anonymous namespace)::$register()" || fail "$library: no local $register"
  stack=$(readelf -lW "$path" | grep GNU_STACK)
  case "$stack" in
    *RWE*|*" E "*|"") fail "$library stack: $stack" ;;
  esac
done < "$table"

# The grid module's getter is not named after its module: shell_dump says
# so before the shell's row.
grep -B1 "^libuiwidget_grid_sort | " "$work/dump.txt" | grep -qF "  note: getters taken from the export table" \
  || fail "grid shell: no note"

# The cloud shell's record is a local static of its register function.
cloud=$(grep "/libjsmod_cloud_ext.so|" "$list" | cut -d'|' -f1)
nm -C "$cloud" | grep -qF " d (anonymous namespace)::CloudExtensionRegisterModule()::module" \
  || fail "cloud shell: record not local to its register function"

echo "$failures failures"
[ "$failures" = 0 ]
