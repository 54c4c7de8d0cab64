# Sourced by the build scripts: where the build, the compiler cache and the
# unpacked dependencies live. A clean clone in any folder shares the cache.
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export BRIX_BUILD_DIR=${BRIX_BUILD_DIR:-$repo_root/build}
export BRIX_DEPS_DIR=${BRIX_DEPS_DIR:-/var/cache/brix-deps}
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/brix-ccache}
export CCACHE_BASEDIR=$repo_root
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
