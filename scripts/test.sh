#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds the sanitizer
# configuration and runs every test (unit tests, and integration tests against a
# throwaway PostgreSQL server through unixODBC and iODBC).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
cd build/debug
ctest --output-on-failure -j "$jobs" --timeout 900 "$@"
