#!/usr/bin/env bash
# A throw-away MariaDB server for the tests: its own data directory, socket and
# a free loopback port. "start DIR" leaves DIR/env with BRIX_TEST_ODBC (an
# ODBC connection string for the test user and database); "stop DIR" ends the
# server and removes the directory.
set -euo pipefail
source "$(dirname "$0")/mariadb.sh"
cmd=${1:?start or stop}
dir=$(realpath -m "${2:?directory}")

# The data goes to a memory file system when it has room to spare: creating
# and dropping the tables of many databases at once is several times faster
# there than on a disk whose journal other programs keep busy.
memory_data_dir() {
  local free
  free=$(df --output=avail -k /dev/shm 2>/dev/null | tail -n 1) || return 1
  [[ -w /dev/shm && ${free:-0} -gt $((4 * 1024 * 1024)) ]] || return 1
  mktemp -d /dev/shm/brix-testdb.XXXXXX
}

stop() {
  mariadb_stop "$dir"
  local data
  if [[ -L "$dir/data" ]]; then
    data=$(readlink "$dir/data")
    # Only a directory that start made.
    if [[ "$data" == /dev/shm/brix-testdb.* ]]; then
      rm -rf "$data"
    fi
  fi
  rm -rf "$dir"
}

start() {
  stop
  local data
  mkdir -p "$dir"
  if data=$(memory_data_dir); then
    ln -s "$data" "$dir/data"
  fi
  mariadb_init "$dir"
  local port password
  port=$(mariadb_free_port)
  # Its data goes with the run, so it never waits for a sync: no flush at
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
