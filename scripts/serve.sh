#!/usr/bin/env bash
# Starts the built management server in the foreground with its files under a
# state directory: BRIX_STATE_DIR, by default ./var/ of the repository
# (git-ignored). The install configuration at its fixed path points there.
#
# The database: with --startup-configuration FILE, that file's database; else
# with BRIX_DB_CONNECTION set, that MySQL connection string; else a local
# MariaDB kept in STATE/db, created and installed on the first run and started
# again on the same data at every later run. It runs while the server runs and
# is stopped, its data kept, when the server ends. Remove STATE/db to start
# afresh with an empty database.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"

usage() {
  echo "usage: $0 [--startup-configuration FILE]" >&2
  exit 2
}
given=""
while (($#)); do
  case "$1" in
    --startup-configuration) given=${2:?$(usage)}; shift 2 ;;
    *) usage ;;
  esac
done
if [[ -n "$given" && ! -r "$given" ]]; then
  echo "run: cannot read the start-up configuration $given" >&2
  exit 2
fi

var=$(realpath -m "${BRIX_STATE_DIR:-$repo_root/var}")
mkdir -p "$var/etc" "$var/data" "$var/logs" "$var/lib"
if [[ ! -s "$var/instance-id" ]]; then
  python3 -c 'import uuid; print(uuid.uuid4())' >"$var/instance-id"
fi

# The signed stand-in module files of the build; the installation trusts the
# build's module root key and signer.
modules="$BRIX_BUILD_DIR/modules"
if [[ ! -s "$modules/root.pub" ]]; then
  echo "run: no signed module files in $modules: build first" >&2
  exit 2
fi
rm -rf "$var/data/Modules"
cp -r "$modules/Modules" "$var/data/Modules"

# The language package of the build, where the server reads its texts.
langdata="$BRIX_BUILD_DIR/bin/Localization/LangData.dat"
if [[ ! -s "$langdata" ]]; then
  echo "run: no language package $langdata: build first" >&2
  exit 2
fi
mkdir -p "$var/data/Localization"
cp "$langdata" "$var/data/Localization/LangData.dat"

config_dir=/etc/opt/varn/Telvane/Server
mkdir -p "$config_dir"
cat >"$config_dir/config.cfg" <<CFG
ProgramConfigDir = $var/etc/
ProgramDataDir = $var/data/
ProgramLogsDir = $var/logs/
ProgramLibsDir = $var/lib/
ProductName = Server
ProductType = Telvane
ProductVersion = 13.1.550.0
ProductInstanceID = $(cat "$var/instance-id")
Locale = en_US
ScrambleKeyTable = $(tr -d ' \n' <"$repo_root/pki/crypto/data/ScrambleKeyTable.txt")
ModuleRootKeyFile = $modules/root.pub
ModuleSignerName = $(cat "$modules/signer.txt")
CFG

# The start-up configuration holds the database password: the file is
# private and nothing prints it.
startup="$var/etc/StartupConfiguration.ini"
write_startup() {
  (
    umask 077
    rm -f "$startup"
    printf 'DatabaseType = MySqlOdbc\nDatabaseConnectionString = %s\n' "$1" >"$startup"
  )
}
if [[ -n "$given" ]]; then
  (umask 077 && rm -f "$startup" && cp "$given" "$startup")
  echo "run: database of $given"
elif [[ -n "${BRIX_DB_CONNECTION:-}" ]]; then
  write_startup "$BRIX_DB_CONNECTION"
  echo "run: database of BRIX_DB_CONNECTION"
else
  db_dir="$var/db"
  "$here/localdb.sh" start "$db_dir"
  trap '"$here/localdb.sh" stop "$db_dir"' EXIT
  write_startup "$(source "$db_dir/env" && echo "$BRIX_TEST_ODBC")"
  echo "run: local database in $db_dir"
fi

# Base tables, routines and the version row before the server first starts;
# an installed database is left as it is.
"$BRIX_BUILD_DIR/bin/brix-dbinstall" --startup-configuration "$startup"

status=0
"$BRIX_BUILD_DIR/bin/hubcore" || status=$?
exit "$status"
