#!/usr/bin/env bash
# Configures (once) and builds the whole tree with Ninja on every core.
set -euo pipefail
source "$(dirname "$0")/env.sh"
mkdir -p "$CCACHE_DIR"
if [[ ! -f "$BRIX_BUILD_DIR/build.ninja" ]]; then
  # Asked before the first configure, so that its reply is there for the
  # layer check (the configure asks again for later runs).
  mkdir -p "$BRIX_BUILD_DIR/.cmake/api/v1/query"
  touch "$BRIX_BUILD_DIR/.cmake/api/v1/query/codemodel-v2"
  cmake -S "$repo_root" -B "$BRIX_BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE="${BRIX_BUILD_TYPE:-RelWithDebInfo}" -DBRIX_DEPS_DIR="$BRIX_DEPS_DIR"
fi
cmake --build "$BRIX_BUILD_DIR" -j"${BRIX_JOBS:-$(nproc)}" "$@"
