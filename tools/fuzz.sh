#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one.
#
#   tools/fuzz.sh [-t seconds] [-r runs] [-j parallel] [target ...]
#
# -t  time per target (default 600 s); -r  stop a target after this many inputs
# (default: no limit, the time decides); -j  targets run at once (default 1).
# Without names every target runs. Each target starts from its seeds in
# fuzz/corpus/<target> (when there are any) and keeps what it finds in
# build/fuzz/corpus/<target>; a crash is written to build/fuzz/crashes/<target>/
# and makes the script fail. A summary line per target gives its inputs run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=600
runs=-1
parallel=1
while getopts "t:r:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) echo "usage: $0 [-t seconds] [-r runs] [-j parallel] [target ...]" >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}"

bin=build/fuzz/fuzz
if (($#)); then
  targets=("$@")
else
  mapfile -t targets < <(find "$bin" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' | sort)
fi

run_one() {
  local t=$1
  local corpus=build/fuzz/corpus/$t crashes=build/fuzz/crashes/$t log=build/fuzz/logs/$t.log
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  local seeds=()
  [[ -d fuzz/corpus/$t ]] && seeds=("fuzz/corpus/$t")
  local rc=0
  # The targets' machine roots go to memory where there is room: the settings
  # targets rewrite files on every input.
  local tmp=${TMPDIR:-/tmp}
  [[ -d /dev/shm && -w /dev/shm ]] && tmp=/dev/shm
  # Leaks are looked for at the end of the run, not after each input: the object
  # layer's targets leave worker threads and their buffers between inputs.
  TMPDIR=$tmp "$bin/$t" -max_total_time="$seconds" -runs="$runs" -timeout=30 -rss_limit_mb=4096 \
    -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$crashes/" \
    "$corpus" "${seeds[@]}" >"$log" 2>&1 || rc=$?
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if ((rc == 0)); then
    echo "fuzz: $t: $execs inputs, no finding"
  else
    echo "fuzz: $t: FAILED after $execs inputs (exit $rc), see $log and $crashes"
    grep -m 5 -E 'ERROR: |SUMMARY: |runtime error' "$log" || true
  fi
  return "$rc"
}

failed=0
passed=0
pids=()
names=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  names+=("$t")
  # At most $parallel at once: wait for the oldest before starting another.
  if ((${#pids[@]} >= parallel)); then
    if wait "${pids[0]}"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for p in "${pids[@]}"; do
  if wait "$p"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
