#!/usr/bin/env bash
# Runs the bundled example circuit: in the editor when there is a display,
# else for a number of steps in batch mode, printing what the circuit computes.
# Usage: run-example.sh <zel> [steps]
set -euo pipefail
zel=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
steps=${2:-12}
here=$(cd "$(dirname "$0")" && pwd)
circuit=$here/fibonacci.VOK
if [ -n "${DISPLAY:-}" ]; then
  exec "$zel" -i "$circuit"
fi
echo "run-example: no \$DISPLAY; running $circuit for $steps steps in batch mode"
# The editor keeps its state files in the working directory: use a private one.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$zel" -hide -x "$steps" -i "$circuit"
