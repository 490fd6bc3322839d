#!/usr/bin/env bash
# The builds behind scripts/test.sh's sanitizer steps: under build/tsan (ThreadSanitizer) the
# programs its threaded tests run, and under build/fuzz (libFuzzer, ASan and UBSan) the fuzzers
# and the check that every public header compiles on its own. test.sh starts it behind the debug
# build's tests and runs what it built afterwards.
. "$(dirname "$0")/options.sh"
set -euo pipefail

usage() {
  cat <<'TXT'
usage: bash scripts/sanitizer-builds.sh [--jobs N]

Configures and builds build/tsan (GCC, -fsanitize=thread) and build/fuzz (clang, libFuzzer with
AddressSanitizer and UBSan): only the programs scripts/test.sh runs there. Warnings are errors.

  -jN, --jobs N  build with at most N jobs (default: KADRO_JOBS, else one per core)
  -h, --help     print this and start nothing
TXT
}

jobs=${KADRO_JOBS:-}
while [ $# -gt 0 ]; do
  take_common_option sanitizer-builds.sh "$@"
  [ "$taken" -eq 0 ] || { shift "$taken"; continue; }
  echo "sanitizer-builds.sh: unknown option \"$1\"" >&2
  usage >&2
  exit 2
done
jobs=${jobs:-$(nproc)}
check_jobs sanitizer-builds.sh

cd "$(dirname "$0")/.."

# Both compile as the debug preset does: layers in unity batches, line tables only (-g1), which
# keeps a clean run on two cores within CI's time.
lean=(-DKADRO_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DKADRO_WERROR=ON)

# ThreadSanitizer cannot share a build with ASan. GCC builds it: its runtime comes with every
# program and library, where clang's would have to be shared by hand.
if [ -d tests/Support/Threading ]; then
  tsan="-fsanitize=thread -fno-omit-frame-pointer"
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKADRO_BUILD_BENCHMARKS=OFF "${lean[@]}" \
    -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
    -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
  cmake --build build/tsan -j "$jobs" --target test_support_threading test_ruvadir kadro_standin \
    test_odbc_execution test_integration_faults odbc_soak odbc_exit velmartalvenorodbc test_integration_shared \
    odbc_shared test_odbc_exports test_odbc test_odbc_descriptors test_odbc_handles test_odbc_statement_states \
    test_cloud_client test_driver_iam test_odbc_connect test_integration_pairs odbc_pairs
fi

# libFuzzer needs clang, a declared dependency (scripts/install-deps.sh): without it the run fails
# instead of leaving the parsers unfuzzed.
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found; install it (scripts/install-deps.sh installs clang)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKADRO_SANITIZE=ON \
  -DKADRO_FUZZ=ON -DKADRO_BUILD_BENCHMARKS=OFF -DKADRO_HEADER_CHECK=ON "${lean[@]}" >/dev/null
# This build also compiles every public header on its own (kadro_header_check).
cmake --build build/fuzz -j "$jobs" --target fuzz_protocol_messages fuzz_interval_parser fuzz_driver_text \
  fuzz_cloud_text fuzz_idp_pages kadro_header_check
