#!/usr/bin/env bash
# Installs what is missing, builds and starts the management server in the foreground.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/setup.sh"
"$here/build.sh"
