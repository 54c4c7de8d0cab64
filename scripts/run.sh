#!/usr/bin/env bash
# Installs what is missing, builds and starts the management server in the
# foreground. Its files live under ./var/ of the repository (git-ignored): the
# install configuration at its fixed path points there, a local MariaDB runs
# there for as long as the server runs, and StartupConfiguration.ini names it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/setup.sh"
"$here/build.sh" --target hubcore brix-dbinstall
source "$here/env.sh"

var="$repo_root/var"
mkdir -p "$var/etc" "$var/data" "$var/logs" "$var/lib"
if [[ ! -s "$var/instance-id" ]]; then
  python3 -c 'import uuid; print(uuid.uuid4())' >"$var/instance-id"
fi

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
CFG

# A throw-away MariaDB for the server's database, ended with the server.
db_dir="$var/db"
"$here/testdb.sh" start "$db_dir"
trap '"$here/testdb.sh" stop "$db_dir"' EXIT
source "$db_dir/env"

# The connection string holds the database password: the file is private and
# nothing prints it.
umask 077
cat >"$var/etc/StartupConfiguration.ini" <<INI
DatabaseType = MySqlOdbc
DatabaseConnectionString = $BRIX_TEST_ODBC
INI
umask 022

# Base tables, routines and the version row before the server first starts;
# an installed database is left as it is.
"$BRIX_BUILD_DIR/bin/brix-dbinstall" --startup-configuration "$var/etc/StartupConfiguration.ini"

status=0
"$BRIX_BUILD_DIR/bin/hubcore" || status=$?
exit "$status"
