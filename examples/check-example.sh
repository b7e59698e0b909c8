#!/usr/bin/env bash
# Test: the bundled example runs in batch mode and prints its sequence.
set -uo pipefail
zel=$1
here=$(cd "$(dirname "$0")" && pwd)
unset DISPLAY
out=$(bash "$here/run-example.sh" "$zel" 12 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "check-example: exit status $status"; exit 1; }
expected="step 12: fibonacci 144"
grep -qx "$expected" <<<"$out" || { echo "check-example: missing \"$expected\""; exit 1; }
grep -qx "step 1: fibonacci 1" <<<"$out" || { echo "check-example: missing the first step"; exit 1; }
grep -q "^12 steps completed.$" <<<"$out" || { echo "check-example: missing the step count"; exit 1; }
[ "$(grep -c '^step [0-9]*: fibonacci' <<<"$out")" -eq 12 ] || { echo "check-example: not 12 steps"; exit 1; }
echo "check-example: ok"
