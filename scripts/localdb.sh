#!/usr/bin/env bash
# The run command's own MariaDB server, kept in one directory across stops
# and reruns. "start DIR" creates the server, its database "brix" and a user
# with a random password the first time, and on later calls starts the same
# server on the same data; it leaves DIR/env (private) with BRIX_TEST_ODBC, the
# connection string. "stop DIR" ends the server and keeps its data. Remove DIR
# to start afresh.
set -euo pipefail
source "$(dirname "$0")/mariadb.sh"
cmd=${1:?start or stop}
dir=$(realpath -m "${2:?directory}")
database=brix

start() {
  local pid
  pid=$(mariadb_running_pid "$dir")
  if [[ -n "$pid" ]]; then
    echo "localdb: a database server already runs on $dir (pid $pid)" >&2
    exit 1
  fi
  # Same port as last time when it is still free.
  local port=""
  [[ -s "$dir/port" ]] && port=$(cat "$dir/port")
  if [[ -z "$port" ]] || ! mariadb_port_free "$port"; then
    port=$(mariadb_free_port)
  fi

  if [[ ! -s "$dir/password" ]]; then
    # A directory left by a creation that did not finish is made again.
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 700 "$dir"
    mariadb_init "$dir"
    mariadb_launch "$dir" "$port" || exit 1
    local password
    password=$(mariadb_new_password)
    mariadb_create_database "$dir" "$database" <<<"$password"
    (umask 077 && printf '%s\n' "$password" >"$dir/password.new")
    mv "$dir/password.new" "$dir/password"
  else
    mariadb_launch "$dir" "$port" || exit 1
  fi
  echo "$port" >"$dir/port"
  mariadb_write_env "$dir" "$port" "$database" "$(cat "$dir/password")"
}

case "$cmd" in
  start) start ;;
  stop) mariadb_stop "$dir" ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
