#!/usr/bin/env bash
# with-harness.sh STATE_DIR command args...
# Runs a test with the environment of the harness fixtures that are running.
# DISPLAY is cleared first, so a test never reaches the user's display.
state=$1; shift
unset DISPLAY XAUTHORITY
if [ -f "$state/xvfb.env" ] && [ -f "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
  . "$state/xvfb.env"
fi
if [ -f "$state/mariadb.env" ]; then
  . "$state/mariadb.env"
fi
exec "$@"
