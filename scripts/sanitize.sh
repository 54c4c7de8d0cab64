#!/usr/bin/env bash
# The sanitizer step of the test command: builds, in a build directory of its
# own (BRIX_SANITIZE_BUILD_DIR, by default build-sanitize/), only the unit-test
# programs of the parsing, crypto, container and platform libraries with the
# address and undefined-behaviour sanitizers (-DBRIX_SANITIZE=ON) and runs
# them; it links the main build's schema library (BRIX_BUILD_DIR), whose
# generated code is not instrumented. Leaks inside third-party libraries are
# accepted through .ci/sanitizer-suppressions.txt. Arguments go to ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"

# The unit-test programs run under the sanitizers; add a library's test
# program here to take it in.
BRIX_SANITIZE_TESTS=(
  brix_infrastructure_platform_tests
  brix_infrastructure_openssl_tests
  brix_infrastructure_net_tests
  brix_infrastructure_json_tests
  brix_infrastructure_configuration_tests
  brix_database_dialect_tests
  brix_messages_tests
  brix_messages_catalogue_tests
  brix_kernel_tests
  brix_pki_crypto_tests
  brix_pki_signature_tests
  brix_automation_scheduler_tests
  brix_infrastructure_utilities_base64_tests
  brix_infrastructure_utilities_crypto_tests
  brix_infrastructure_utilities_tests
)

# Generated code is not instrumented: the sanitizer build links the schema
# library of the main build (built here if the main build has not yet).
"$here/build.sh" --target brix_schemas >/dev/null

build_dir=${BRIX_SANITIZE_BUILD_DIR:-$repo_root/build-sanitize}
mkdir -p "$CCACHE_DIR" "$build_dir/.cmake/api/v1/query"
if ! grep -qxF "BRIX_SCHEMAS_FROM:PATH=$BRIX_BUILD_DIR" "$build_dir/CMakeCache.txt" 2>/dev/null; then
  # Warnings are the main build's to report; the sanitizers' own checks are
  # what this build is for. -O1 with line tables only (-g1) is what the
  # sanitizers need for fast runs and readable stacks, at far less compile
  # time than the main build's -O2 -g.
  cmake -S "$repo_root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DBRIX_SANITIZE=ON -DBRIX_WERROR=OFF -DBRIX_DEPS_DIR="$BRIX_DEPS_DIR" \
    -DBRIX_SCHEMAS_FROM="$BRIX_BUILD_DIR" >/dev/null
fi
cmake --build "$build_dir" -j"${BRIX_JOBS:-$(nproc)}" --target "${BRIX_SANITIZE_TESTS[@]}"

suppressions="$repo_root/.ci/sanitizer-suppressions.txt"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
labels=$(IFS='|'; echo "${BRIX_SANITIZE_TESTS[*]}")
cd "$build_dir"
# The fuzzers (label fuzz) carry their library's label too; clang builds them
# with the sanitizers in the main build, where they run.
ctest --output-on-failure -j"$(nproc)" --timeout 600 -L "^($labels)\$" -LE '^fuzz$' "$@"
