#!/usr/bin/env bash
# Configures (once) and builds the whole tree with Ninja on every core.
set -euo pipefail
source "$(dirname "$0")/env.sh"
mkdir -p "$CCACHE_DIR"
if [[ ! -f "$BRIX_BUILD_DIR/build.ninja" ]]; then
  cmake -S "$repo_root" -B "$BRIX_BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE="${BRIX_BUILD_TYPE:-RelWithDebInfo}" -DBRIX_DEPS_DIR="$BRIX_DEPS_DIR"
fi
cmake --build "$BRIX_BUILD_DIR" -j"${BRIX_JOBS:-$(nproc)}" "$@"
