#!/bin/bash
# Runs the script tests on the payloads shell_dump takes out of the built
# shells instead of the scripts in the tree. Run from the source root.
#   run_on_payloads.sh NODE SHELL_DUMP SHELL_LIST WORK_DIR
set -u
node=$1 dump=$2 list=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
mapfile -t shells < <(cut -d'|' -f1 "$list")
if ! "$dump" --out "$work" "${shells[@]}" > "$work/dump.txt"; then
  echo "shell_dump failed: $(grep FAILED "$work/dump.txt" | head -3)"
  exit 1
fi
MIVO_SCRIPT_PAYLOADS="$work" exec "$node" --test script_modules/tests
