#!/usr/bin/env bash
# A throw-away MariaDB server for the tests: its own data directory, socket and
# a free loopback port. "start DIR" leaves DIR/env with BRIX_TEST_ODBC (an
# ODBC connection string for the test user and database); "stop DIR" ends the
# server and removes the directory.
set -euo pipefail
source "$(dirname "$0")/mariadb.sh"
cmd=${1:?start or stop}
dir=$(realpath -m "${2:?directory}")

stop() {
  mariadb_stop "$dir"
  rm -rf "$dir"
}

start() {
  stop
  mariadb_init "$dir"
  local port password
  port=$(mariadb_free_port)
  # Its data goes with the run, so it never waits for the disk: no flush at
  # commit, no doublewrite and no file syncs; and tables live in the system
  # tablespace, so creating and dropping one makes and removes no file. Tests
  # that make databases of a few hundred tables run several times faster.
  mariadb_launch "$dir" "$port" --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 \
    --innodb-flush-method=nosync --innodb-file-per-table=0 || exit 1
  password=$(mariadb_new_password)
  mariadb_create_database "$dir" brix_test <<<"$password"
  mariadb_write_env "$dir" "$port" brix_test "$password"
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
