#!/usr/bin/env bash
# mariadb.sh start|stop STATE_DIR — a private MariaDB server for the tests.
# The server lives in a temporary data directory, listens on a Unix socket and on a
# free port of 127.0.0.1 only, and holds the databases "zeltest" and "google" (the
# text-mining library's) with the user "zeltest".
# The user's password is ZEL_TEST_DB_PASSWORD from the environment, or a random one;
# it is passed to the tests through STATE_DIR/mariadb.env (mode 600). The server's
# administrators, root and the account of the user running it, log in through the
# Unix socket only (socket authentication): root has no password-less TCP login.
set -euo pipefail
cmd=$1; state=$2
mkdir -p "$state"
envfile=$state/mariadb.env dirfile=$state/mariadb.dir

stop() {
  if [ -f "$dirfile" ]; then
    d=$(cat "$dirfile")
    if [ -S "$d/sock" ]; then
      mariadb-admin --no-defaults --socket="$d/sock" -u"$(id -un)" --connect-timeout=5 shutdown >/dev/null 2>&1 || true
    fi
    if [ -f "$d/pid" ]; then
      pid=$(cat "$d/pid")
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    case $d in /tmp/zel-mariadb.*) rm -rf "$d" ;; esac
    rm -f "$dirfile"
  fi
  rm -f "$envfile"
}

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

case $cmd in
  start)
    stop
    command -v mariadbd >/dev/null || { echo "mariadb.sh: mariadb-server is not installed (scripts/install-deps.sh)"; exit 1; }
    d=$(mktemp -d /tmp/zel-mariadb.XXXXXX)
    echo "$d" >"$dirfile"
    user=$(id -un)
    mariadb-install-db --no-defaults --datadir="$d/data" --user="$user" \
      --auth-root-authentication-method=socket --auth-root-socket-user="$user" --skip-test-db >"$d/install.log" 2>&1 \
      || { cat "$d/install.log"; exit 1; }
    port=$(free_port)
    setsid mariadbd --no-defaults --datadir="$d/data" --socket="$d/sock" --port="$port" \
      --bind-address=127.0.0.1 --user="$user" --pid-file="$d/pid" --log-error="$d/err" \
      --skip-name-resolve --innodb-buffer-pool-size=32M </dev/null >/dev/null 2>&1 &
    for _ in $(seq 150); do
      mariadb-admin --no-defaults --socket="$d/sock" -u"$user" ping >/dev/null 2>&1 && break
      sleep 0.2
    done
    mariadb-admin --no-defaults --socket="$d/sock" -u"$user" ping >/dev/null 2>&1 \
      || { echo "mariadb.sh: server did not start"; cat "$d/err" 2>/dev/null; stop; exit 1; }
    pw=${ZEL_TEST_DB_PASSWORD:-$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')}
    pw_sql=${pw//\\/\\\\}; pw_sql=${pw_sql//\'/\'\'}
    mariadb --no-defaults --socket="$d/sock" -u"$user" <<SQL
CREATE DATABASE zeltest CHARACTER SET latin1;
CREATE DATABASE google CHARACTER SET latin1;
CREATE USER 'zeltest'@'127.0.0.1' IDENTIFIED BY '$pw_sql';
CREATE USER 'zeltest'@'localhost' IDENTIFIED BY '$pw_sql';
GRANT ALL ON zeltest.* TO 'zeltest'@'127.0.0.1';
GRANT ALL ON zeltest.* TO 'zeltest'@'localhost';
GRANT ALL ON google.* TO 'zeltest'@'127.0.0.1';
GRANT ALL ON google.* TO 'zeltest'@'localhost';
SQL
    umask 077
    {
      echo "export ZEL_TEST_DB_HOST=127.0.0.1"
      echo "export ZEL_TEST_DB_PORT=$port"
      echo "export ZEL_TEST_DB_SOCKET=$d/sock"
      echo "export ZEL_TEST_DB_NAME=zeltest"
      echo "export ZEL_TEST_DB_USER=zeltest"
      printf 'export ZEL_TEST_DB_PASSWORD=%q\n' "$pw"
    } >"$envfile"
    echo "mariadb.sh: private server on 127.0.0.1:$port"
    ;;
  stop) stop ;;
  *) echo "usage: mariadb.sh start|stop STATE_DIR"; exit 2 ;;
esac
