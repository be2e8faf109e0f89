#!/usr/bin/env bash
# Writes a PNG picture of every dialog and page of every program that shows
# windows into build/screens/, so a person can look at them all in a minute.
# The pictures come from the programs' window tests, which open each dialog and
# page in real windows on their own X server (Xvfb) and capture it.
#   bash tools/screens.sh [-j jobs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
while getopts "j:" option; do
  case $option in
    j) jobs=$OPTARG ;;
    *) echo "usage: bash tools/screens.sh [-j jobs]" >&2; exit 2 ;;
  esac
done
bash tools/setup.sh
programs=(platform_ui trimpanel setwright tracedir lauvik serimate lumopmon)
targets=()
for p in "${programs[@]}"; do targets+=("${p}_window_tests"); done
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs" --target "${targets[@]}"
artifacts=build/test/artifacts
rm -rf "$artifacts" build/screens
# Each window test program starts its own X server; they run side by side.
pids=()
for t in "${targets[@]}"; do
  build/test/tests/"$t" > "build/test/$t.log" 2>&1 &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { status=1; echo "${targets[$i]} failed: build/test/${targets[$i]}.log" >&2; }
done
mkdir -p build/screens
count=0
for dir in "$artifacts"/*/; do
  [ -d "$dir" ] || continue
  program=$(basename "$dir")
  for png in "$dir"*.png; do
    [ -f "$png" ] || continue
    cp "$png" "build/screens/${program}_$(basename "$png")"
    count=$((count + 1))
  done
done
echo "$count pictures in build/screens/"
exit "${status:-0}"
