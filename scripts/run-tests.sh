#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs the whole test suite.
# Extra arguments go to ctest (e.g. -R mlbase, -L x11).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
build=${ZEL_TEST_BUILD_DIR:-$top/build-test}
jobs=$(nproc)
cleanup() {
  tests/harness/xvfb.sh stop "$build/harness" >/dev/null 2>&1 || true
  tests/harness/mariadb.sh stop "$build/harness" >/dev/null 2>&1 || true
}
trap cleanup EXIT
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE=ON \
  -DZEL_TESTS=ON -DZEL_BENCH=OFF >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
