#!/usr/bin/env bash
# xvfb.sh start|stop STATE_DIR — a private Xvfb display for the tests.
# start picks a free display number (Xvfb -displayfd) and writes STATE_DIR/xvfb.env.
set -euo pipefail
cmd=$1; state=$2
mkdir -p "$state"
pidfile=$state/xvfb.pid envfile=$state/xvfb.env

stop() {
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$pidfile"
  fi
  rm -f "$envfile"
}

case $cmd in
  start)
    stop
    command -v Xvfb >/dev/null || { echo "xvfb.sh: Xvfb is not installed (scripts/install-deps.sh)"; exit 1; }
    fdfile=$state/xvfb.displayfd
    rm -f "$fdfile"
    # -nolisten tcp: reachable only through the local socket; -noreset: a test that
    # connects just as the last client of another left would be refused during the reset.
    setsid Xvfb -displayfd 7 -screen 0 1600x1200x24 -nolisten tcp -noreset +extension GLX +extension XTEST \
      7>"$fdfile" >"$state/xvfb.log" 2>&1 </dev/null &
    echo $! >"$pidfile"
    for _ in $(seq 100); do
      [ -s "$fdfile" ] && break
      kill -0 "$(cat "$pidfile")" 2>/dev/null || { cat "$state/xvfb.log"; exit 1; }
      sleep 0.1
    done
    n=$(tr -dc '0-9' <"$fdfile")
    [ -n "$n" ] || { echo "xvfb.sh: Xvfb did not report a display"; cat "$state/xvfb.log"; stop; exit 1; }
    echo "export DISPLAY=:$n" >"$envfile"
    echo "xvfb.sh: private display :$n"
    ;;
  stop) stop ;;
  *) echo "usage: xvfb.sh start|stop STATE_DIR"; exit 2 ;;
esac
