#!/usr/bin/env bash
# Installs what is missing, builds the release build and runs the editor's main job.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
build=${ZEL_BUILD_DIR:-$top/build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=ON \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)"
zel=$build/bin/zel
if [ ! -x "$zel" ]; then
  echo "run-main: the editor is not part of this build yet; built:"
  ls "$build/bin" "$build/lib" 2>/dev/null || true
  exit 0
fi
if [ -f examples/run-example.sh ]; then
  exec bash examples/run-example.sh "$zel" "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$zel" "$@"
fi
# No display: the editor's windows cannot open; show what was built.
"$zel" -V
echo "run-main: no \$DISPLAY; start it under X11 to open the editor's windows"
