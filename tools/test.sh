#!/usr/bin/env bash
# Sets up a fresh machine, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test with ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
jobs=$(nproc)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$jobs"
