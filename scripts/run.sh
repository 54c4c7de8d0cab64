#!/usr/bin/env bash
# Installs what is missing, builds and starts the management server in the
# foreground (see serve.sh for where its files and database live, and for
# --startup-configuration FILE and BRIX_DB_CONNECTION, which name a database
# of the user's own).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/setup.sh"
"$here/build.sh" --target brix_installation
exec "$here/serve.sh" "$@"
