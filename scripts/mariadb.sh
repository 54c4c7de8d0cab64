# Sourced by testdb.sh and localdb.sh: a MariaDB server of its own in one
# directory (data in DIR/data, socket DIR/mariadb.sock, pid file
# DIR/mariadb.pid, error log DIR/error.log), listening on a loopback port.

mariadb_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Succeeds when PORT can be bound on the loopback address.
mariadb_port_free() {
  python3 -c 'import socket,sys; s=socket.socket(); s.bind(("127.0.0.1",int(sys.argv[1])))' "$1" 2>/dev/null
}

# The pid of the server running on DIR, empty when none runs.
mariadb_running_pid() {
  local dir=$1 pid
  [[ -f "$dir/mariadb.pid" ]] || return 0
  pid=$(cat "$dir/mariadb.pid")
  if [[ -n "$pid" ]] && grep -qa mariadbd "/proc/$pid/cmdline" 2>/dev/null; then
    echo "$pid"
  fi
}

# Ends the server on DIR (a clean shutdown, forced after ten seconds).
mariadb_stop() {
  local dir=$1 pid
  pid=$(mariadb_running_pid "$dir")
  if [[ -n "$pid" ]]; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/mariadb.pid"
}

# Creates the system tables of a new server in DIR/data.
mariadb_init() {
  local dir=$1
  mkdir -p "$dir/data"
  mariadb-install-db --no-defaults --datadir="$dir/data" --user="$(id -un)" \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1
}

# Starts the server on DIR/data listening on PORT and waits until it answers.
# Its output goes to the error log, so that no caller waits on its pipes. Its
# temporary files go to DIR/tmp, out of reach of whatever cleans /tmp.
# Packets of 64 MiB let a log queue row that holds one large item through, and
# the tag store's 4 MiB storage blocks.
# Further arguments are passed on to the server as options.
mariadb_launch() {
  local dir=$1 port=$2
  shift 2
  mkdir -p "$dir/tmp"
  mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/mariadb.sock" \
    --tmpdir="$dir/tmp" \
    --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/mariadb.pid" \
    --user="$(id -un)" --log-error="$dir/error.log" --max-connections=500 \
    --innodb-buffer-pool-size=256M --innodb-log-file-size=64M --max-allowed-packet=64M \
    --skip-name-resolve "$@" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    mariadb-admin --no-defaults --socket="$dir/mariadb.sock" -uroot ping >/dev/null 2>&1 && break
    sleep 0.1
  done
  mariadb-admin --no-defaults --socket="$dir/mariadb.sock" -uroot ping >/dev/null 2>&1 || {
    cat "$dir/error.log" >&2
    return 1
  }
}

# Creates DATABASE and the user brix with PASSWORD (read from standard input,
# so that it never shows in a process listing), with all rights on loopback.
# The database takes utf8mb4 in its default collation, as the installed
# tables and routines do.
mariadb_create_database() {
  local dir=$1 database=$2 password
  read -r password
  mariadb --no-defaults --socket="$dir/mariadb.sock" -uroot <<SQL
CREATE DATABASE $database CHARACTER SET utf8mb4;
CREATE USER 'brix'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER 'brix'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'brix'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'brix'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
}

mariadb_new_password() {
  head -c 18 /dev/urandom | base64 | tr -d '/+='
}

# Writes DIR/env (private: it holds the password) for the server on PORT.
mariadb_write_env() {
  local dir=$1 port=$2 database=$3 password=$4
  (
    umask 077
    cat >"$dir/env" <<ENV
export BRIX_TEST_DB_PORT=$port
export BRIX_TEST_DB_SOCKET=$dir/mariadb.sock
export BRIX_TEST_DB_USER=brix
export BRIX_TEST_DB_PASSWORD=$password
export BRIX_TEST_DB_NAME=$database
export BRIX_TEST_ODBC='Driver={MariaDB Unicode};Server=127.0.0.1;Port=$port;Database=$database;Uid=brix;Pwd=$password;'
ENV
  )
}
