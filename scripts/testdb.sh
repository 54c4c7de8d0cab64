#!/usr/bin/env bash
# A throw-away MariaDB server for the tests: its own data directory, socket and
# a free loopback port. "start DIR" leaves DIR/env with BRIX_TEST_ODBC (an
# ODBC connection string for the test user and database); "stop DIR" ends the
# server and removes the directory.
set -euo pipefail
cmd=${1:?start or stop}
dir=$(realpath -m "${2:?directory}")

stop() {
  if [[ -f "$dir/mariadb.pid" ]]; then
    local pid
    pid=$(cat "$dir/mariadb.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

start() {
  stop
  mkdir -p "$dir/data"
  mariadb-install-db --no-defaults --datadir="$dir/data" --user="$(id -un)" \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1
  local port
  port=$(free_port)
  mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/mariadb.sock" \
    --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/mariadb.pid" \
    --user="$(id -un)" --log-error="$dir/error.log" --max-connections=500 \
    --innodb-buffer-pool-size=256M --innodb-log-file-size=64M \
    --skip-name-resolve </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    mariadb-admin --no-defaults --socket="$dir/mariadb.sock" -uroot ping >/dev/null 2>&1 && break
    sleep 0.1
  done
  mariadb-admin --no-defaults --socket="$dir/mariadb.sock" -uroot ping >/dev/null || {
    cat "$dir/error.log" >&2; exit 1; }

  local password
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  mariadb --no-defaults --socket="$dir/mariadb.sock" -uroot <<SQL
CREATE DATABASE brix_test CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER 'brix'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER 'brix'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'brix'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'brix'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  cat > "$dir/env" <<ENV
export BRIX_TEST_DB_PORT=$port
export BRIX_TEST_DB_SOCKET=$dir/mariadb.sock
export BRIX_TEST_DB_USER=brix
export BRIX_TEST_DB_PASSWORD=$password
export BRIX_TEST_DB_NAME=brix_test
export BRIX_TEST_ODBC='Driver={MariaDB Unicode};Server=127.0.0.1;Port=$port;Database=brix_test;Uid=brix;Pwd=$password;'
ENV
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
