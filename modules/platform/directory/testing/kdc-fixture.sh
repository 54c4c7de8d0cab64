#!/bin/sh
# A throw-away Kerberos KDC for tests, all of it inside one folder of its own:
# its realm, configuration, database and log, listening on a loopback port
# picked at start. Works as root and as a normal user; never reads or writes
# the system's Kerberos files.
#
#   kdc-fixture.sh start DIR REALM [PRINCIPAL=PASSWORD ...]
#       makes DIR, creates the realm with the principals and starts krb5kdc;
#       writes DIR/env (KRB5_CONFIG, BRIX_TEST_KDC_REALM, BRIX_TEST_KDC_PORT)
#       and prints the port.
#   kdc-fixture.sh stop DIR
#       stops the KDC and removes DIR.
set -eu
PATH="$PATH:/usr/sbin:/sbin"

free_port() {
  python3 - <<'PY'
import socket
while True:
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.bind(("127.0.0.1", 0))
    port = tcp.getsockname()[1]
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        udp.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        tcp.close()
    udp.close()
    print(port)
    break
PY
}

listening() {
  python3 - "$1" <<'PY'
import socket, sys
try:
    socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=0.5).close()
except OSError:
    sys.exit(1)
PY
}

write_configuration() {
  dir=$1 realm=$2 port=$3
  cat >"$dir/krb5.conf" <<CONF
[libdefaults]
    default_realm = $realm
    dns_lookup_realm = false
    dns_lookup_kdc = false
    rdns = false
    udp_preference_limit = 1

[realms]
    $realm = {
        kdc = 127.0.0.1:$port
    }

[logging]
    kdc = FILE:$dir/kdc.log
    default = FILE:$dir/kdc.log
CONF
  cat >"$dir/kdc.conf" <<CONF
[kdcdefaults]
    kdc_listen = 127.0.0.1:$port
    kdc_tcp_listen = 127.0.0.1:$port

[realms]
    $realm = {
        database_name = $dir/principal
        key_stash_file = $dir/stash
        acl_file = $dir/kadm5.acl
        max_life = 1h
    }
CONF
  : >"$dir/kadm5.acl"
}

start() {
  dir=$1 realm=$2
  shift 2
  mkdir -p "$dir"
  chmod 700 "$dir"
  export KRB5_CONFIG="$dir/krb5.conf" KRB5_KDC_PROFILE="$dir/kdc.conf"
  write_configuration "$dir" "$realm" 0
  kdb5_util -r "$realm" create -s -P "fixture-master-$$" >"$dir/setup.log" 2>&1
  for entry in "$@"; do
    principal=${entry%%=*}
    password=${entry#*=}
    kadmin.local -r "$realm" -q "addprinc -pw $password $principal" >>"$dir/setup.log" 2>&1
  done
  # A port picked here can be taken before the KDC binds it: try a few.
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    write_configuration "$dir" "$realm" "$port"
    krb5kdc -n -r "$realm" </dev/null >>"$dir/kdc.out" 2>&1 &
    echo $! >"$dir/kdc.pid"
    tries=0
    while [ $tries -lt 100 ]; do
      if listening "$port"; then
        {
          echo "export KRB5_CONFIG='$dir/krb5.conf'"
          echo "export BRIX_TEST_KDC_REALM='$realm'"
          echo "export BRIX_TEST_KDC_PORT='$port'"
        } >"$dir/env"
        echo "$port"
        return 0
      fi
      if ! kill -0 "$(cat "$dir/kdc.pid")" 2>/dev/null; then
        break
      fi
      sleep 0.1
      tries=$((tries + 1))
    done
    kill "$(cat "$dir/kdc.pid")" 2>/dev/null || true
    wait 2>/dev/null || true
  done
  echo "kdc-fixture: krb5kdc did not start, see $dir/kdc.out and $dir/kdc.log" >&2
  cat "$dir/kdc.out" >&2 2>/dev/null || true
  exit 1
}

stop() {
  dir=$1
  if [ -f "$dir/kdc.pid" ]; then
    pid=$(cat "$dir/kdc.pid")
    kill "$pid" 2>/dev/null || true
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 50 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop) shift; stop "$@" ;;
  *) echo "usage: $0 start DIR REALM [PRINCIPAL=PASSWORD ...] | stop DIR" >&2; exit 2 ;;
esac
