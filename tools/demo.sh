#!/usr/bin/env bash
# The main job: sets up a fresh machine, builds the system and runs the label
# print chain against a simulated printer. The chain from an image to the printer
# is not complete yet, so this builds what exists and says what it started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
echo
echo "Built: $(ls build/release/bin 2>/dev/null | tr '\n' ' ')"
echo "The print chain (image -> spooler -> port monitor -> communication server -> printer)"
echo "is not complete yet, so no label is printed; nothing was started."
