#!/usr/bin/env bash
# Sets up a fresh machine, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test with ctest, then builds the fuzz
# targets and runs each for a few seconds, so a crash they find fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
jobs=$(nproc)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
# Most tests wait on their peers, lines and time-outs far more than they compute,
# so twice as many test suites run at once as there are cores; more at once only
# made each one slower (the suite passes with 16 at once on two cores).
ctest --preset test -j "$(( jobs * 2 ))"
FUZZ_BUILD_JOBS=$jobs bash tools/fuzz.sh -t "${FUZZ_SECONDS:-5}" -j "$(( (jobs + 1) / 2 ))"
