#!/usr/bin/env bash
# Installs what is missing, builds the test builds and runs the whole test suite in each.
# Extra arguments go to ctest (e.g. -R mlbase, -L x11).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
build=${ZEL_TEST_BUILD_DIR:-$top/build-test}
jobs=$(nproc)
cleanup() {
  "$top/tests/harness/xvfb.sh" stop "$1/harness" >/dev/null 2>&1 || true
  "$top/tests/harness/mariadb.sh" stop "$1/harness" >/dev/null 2>&1 || true
}
# The suite runs twice: under AddressSanitizer and UBSan, and in a plain build,
# where freed memory is reused as it is for users.
plain=${ZEL_PLAIN_BUILD_DIR:-$top/build-plain}
trap 'cleanup "$build"; cleanup "$plain"' EXIT
run_suite() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TESTS=ON -DZEL_BENCH=OFF \
    "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "${ctest_args[@]}")
}
ctest_args=("$@")
run_suite "$build" -DZEL_SANITIZE=ON
run_suite "$plain" -DZEL_SANITIZE=OFF
