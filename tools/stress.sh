#!/usr/bin/env bash
# Brings out tests that fail only now and then: builds the test build, runs the
# whole suite (or the tests a regex picks) many times in a row with ctest, counts
# the runs and the failures with the failing tests' names, and then looks for
# processes the tests started that are still running (servers, simulators,
# spooler, X servers) and lists them. Not part of CI: a run takes a long time.
#
#   bash tools/stress.sh [-n runs] [-j jobs] [-p] [-R regex]
#     -n runs   how many runs (default 20)
#     -j jobs   tests in parallel (default 16)
#     -p        pin the tests to two cores (taskset -c 0,1), as a small machine
#     -R regex  only the tests whose names match
#
# Each run's output is kept in build/stress/run-N.log. The exit code is 0 only when
# every run passed and nothing was left running.
set -uo pipefail

runs=20
jobs=16
pin=0
regex=""
while getopts "n:j:pR:h" opt; do
  case "$opt" in
    n) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    p) pin=1 ;;
    R) regex=$OPTARG ;;
    *) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
if ! [[ $runs =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "stress.sh: -n and -j take a positive number" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 2
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
echo "== building the test build"
cmake --preset test >/dev/null || exit 2
cmake --build --preset test -j "$(nproc)" || exit 2

# Every process the tests start inherits this mark, so what is left over is told
# apart from the processes of other builds and test runs on the machine.
run_mark="$(hostname)-$$-$(date +%s)"
export ORVANTA_STRESS_RUN="$run_mark"

runner=()
if [[ $pin == 1 ]]; then
  command -v taskset >/dev/null || { echo "stress.sh: taskset not found" >&2; exit 2; }
  runner=(taskset -c 0,1)
fi
ctest_args=(--preset test -j "$jobs" --output-on-failure)
[[ -n $regex ]] && ctest_args+=(-R "$regex")

# The processes that carry this run's mark (or run a program of this build) and
# are not this script or its ctest: pid, program and arguments, one a line.
left_over() {
  local pid exe
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
    exe=$(readlink "$dir/exe" 2>/dev/null) || continue
    if tr '\0' '\n' <"$dir/environ" 2>/dev/null | grep -qx "ORVANTA_STRESS_RUN=$run_mark" ||
       [[ $exe == "$root/build/test/"* ]]; then
      [[ $(basename "$exe") == ctest ]] && continue
      printf '%s %s\n' "$pid" "$(tr '\0' ' ' <"$dir/cmdline" 2>/dev/null)"
    fi
  done
}

mkdir -p build/stress
failed_runs=0
declare -A failures_of=()
echo "== $runs runs of ctest -j $jobs${regex:+ -R $regex}${runner[*]:+ under ${runner[*]}}"
for ((run = 1; run <= runs; ++run)); do
  log="build/stress/run-$run.log"
  "${runner[@]}" ctest "${ctest_args[@]}" >"$log" 2>&1
  rc=$?
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
  if [[ $rc == 0 ]]; then
    echo "run $run/$runs: passed (${summary:-no summary})"
  else
    ((++failed_runs))
    echo "run $run/$runs: FAILED (${summary:-ctest exit $rc}), see $log"
    # "  12 - program.Suite (Failed)" after ctest's list header.
    while IFS= read -r name; do
      [[ -z $name ]] && continue
      echo "    $name"
      failures_of["$name"]=$((${failures_of["$name"]:-0} + 1))
    done < <(sed -n '/The following tests FAILED:/,$p' "$log" | sed -nE 's/^[[:space:]]+[0-9]+ - (.*)$/\1/p')
  fi
done

echo "== $runs runs, $failed_runs failed"
if ((${#failures_of[@]} > 0)); then
  echo "failing tests (times failed):"
  for name in "${!failures_of[@]}"; do echo "  ${failures_of[$name]}  $name"; done | sort -rn
fi

left=$(left_over)
if [[ -n $left ]]; then
  echo "== processes the tests left running:"
  echo "$left" | sed 's/^/  /'
else
  echo "== no process of the tests is left running"
fi
[[ $failed_runs == 0 && -z $left ]]
