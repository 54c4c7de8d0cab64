#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, starts a throw-away
# MariaDB for the database tests and runs every CTest test (the layer and
# format checks among them), then the sanitizer step (scripts/sanitize.sh).
# Arguments go to ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/setup.sh"
"$here/build.sh"
source "$here/env.sh"

db_dir="$BRIX_BUILD_DIR/testdb"
"$here/testdb.sh" start "$db_dir"
trap '"$here/testdb.sh" stop "$db_dir"' EXIT
source "$db_dir/env"

cd "$BRIX_BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
"$here/sanitize.sh"
