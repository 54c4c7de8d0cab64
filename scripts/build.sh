#!/usr/bin/env bash
# Configures (once) and builds the whole tree with Ninja on every core.
set -euo pipefail
source "$(dirname "$0")/env.sh"
mkdir -p "$CCACHE_DIR"
# The layer check reads CMake's file API reply (codemodel): asked for before
# the first configure, and answered by one more configure in a build
# directory made before it was asked for.
mkdir -p "$BRIX_BUILD_DIR/.cmake/api/v1/query"
touch "$BRIX_BUILD_DIR/.cmake/api/v1/query/codemodel-v2"
if [[ ! -f "$BRIX_BUILD_DIR/build.ninja" ]]; then
  cmake -S "$repo_root" -B "$BRIX_BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE="${BRIX_BUILD_TYPE:-RelWithDebInfo}" -DBRIX_DEPS_DIR="$BRIX_DEPS_DIR"
elif [[ ! -d "$BRIX_BUILD_DIR/.cmake/api/v1/reply" ]]; then
  cmake "$BRIX_BUILD_DIR" >/dev/null
fi
cmake --build "$BRIX_BUILD_DIR" -j"${BRIX_JOBS:-$(nproc)}" "$@"
