#!/usr/bin/env bash
# Runs ctest on a preset with one second run for a test that fails, then
# names the tests that passed only on that second run. Many tests here drive
# several processes against deadlines, and a loaded machine now and then
# makes one miss; each name printed is a fault to look into, not noise.
# Usage: tools/run-tests.sh PRESET [ctest arguments...]
set -uo pipefail
preset=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest --preset "$preset" --repeat until-pass:2 "$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
# An attempt that failed reads "Test #N: name ....***Failed" (or Timeout,
# Exception, Not Run).
failed_once=$(sed -nE 's/.*Test +#[0-9]+: ([^ ]+) \.*\*\*\*.*/\1/p' "$log" | sort -u)
if [ -n "$failed_once" ]; then
  failed_last=$(sed -nE '/The following tests FAILED:/,$ s/^[[:space:]]+[0-9]+ - ([^ ]+) .*/\1/p' "$log" | sort -u)
  flaky=$(comm -23 <(echo "$failed_once") <(echo "$failed_last"))
  if [ -n "$flaky" ]; then
    echo
    echo "=== passed only on a second run ($preset):"
    echo "$flaky" | sed 's/^/    /'
  fi
fi
exit "$rc"
