#!/bin/bash
# Checks the built shells from outside, as their users see them:
# shell_dump's rows and verdicts, the payloads it writes, the verifier's
# verdict on them, the byte-identical pairs, the dynamic exports and the
# stack flags.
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

# Every row of the table, in order, with the script length of the tree's file.
grep ' | ' "$work/dump.txt" | cut -d'|' -f1-4 | sed 's/ | /|/g; s/ *$//' > "$work/rows.txt"
grep -v '^#' "$table" | diff - "$work/rows.txt" > "$work/rows.diff" || fail "rows differ: $(cat "$work/rows.diff")"
while IFS='|' read -r library module registration file_name script; do
  name=$(basename "$library" .so)
  length=$(grep "^$name | " "$work/dump.txt" | awk -F' [|] ' '{print $6}')
  [ "$length" = "$(stat -c %s "$script")" ] || fail "$name: script length $length, file $(stat -c %s "$script")"
  "$verifier" --input_file="$work/out/$module.qexo" > /dev/null 2>&1 || fail "$module.qexo does not verify"

  symbol=$(echo "$module" | tr . _)
  exports=$(nm -D --defined-only "$library" | awk '{print $3}' | sort | tr '\n' ' ')
  [ "$exports" = "NAPI_${symbol}_GetJSCode NAPI_${symbol}_GetQEXOCode " ] || fail "$name exports: $exports"
  stack=$(readelf -lW "$library" | grep GNU_STACK)
  case "$stack" in
    *RWE*|*" E "*|"") fail "$name stack: $stack" ;;
  esac
done < "$list"

for pair in "app.ability.AbilityStage application.AbilityStage" \
            "app.ability.ServiceExtensionAbility application.ServiceExtensionAbility" \
            "application.Ability app.ability.UIAbility"; do
  set -- $pair
  for kind in qexo js; do
    cmp -s "$work/out/$1.$kind" "$work/out/$2.$kind" || fail "$1.$kind and $2.$kind differ"
  done
done

registry=$(sed -n '/^native-module registry:/,/shells, /p' "$work/dump.txt" | grep -c '^  ')
[ "$registry" = 3 ] || fail "$registry modules in the native-module registry"

echo "$failures failures"
[ "$failures" = 0 ]
