#!/usr/bin/env bash
# The main-job script as a user meets it, run on a finished build in a machine
# root of the test's own:
#
#   demo_script_test.sh <build folder> <case>
#
# Cases: blank (an image without a dark dot says there is nothing to print),
# copies-form (copies and a form reach the printer; several images in one run),
# keep (--keep leaves a printer that spoolctl prints to; --stop ends it all),
# wide (an image wider than the printhead is printed with a warning of the cut
# dots), interrupt-twice and interrupt-cleanup (Ctrl-C, twice, or during the
# clean-up, leaves nothing of the machine root running), no-answer (a printer that
# does not answer ends the run with a clear message).
#
# Every process of the test's machine root is ended when the test ends.
set -uo pipefail
build=$(cd "$1" && pwd)
case_name=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
export DEMO_BUILD_DIR=$build
export DEMO_ROOT=$work/root
export ORVANTA_ROOT=$DEMO_ROOT
# A sanitizer build: the spooler loads the monitor, which has its own copy of the
# platform layer; reports go to files that fail the test.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_odr_violation=0:log_path=$work/sanitizer"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$work/sanitizer"

root_processes() {
  local file pid
  for file in $(grep -lzxF "ORVANTA_ROOT=$DEMO_ROOT" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    [[ "$pid" == "$$" || "$pid" == "$BASHPID" ]] && continue
    [[ -e "/proc/$pid" ]] || continue  # gone meanwhile: the search itself, for one
    echo "$pid"
  done
}

end_all() {
  local pid
  for pid in $(root_processes); do kill -9 "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap end_all EXIT
trap 'exit 143' TERM INT

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
expect_output() {  # file, text
  grep -qF -- "$2" "$1" || fail "the output lacks '$2'"
}
expect_nothing_left() {
  local left
  left=$(root_processes)
  [[ -z "$left" ]] || fail "still running: $(for p in $left; do cat "/proc/$p/cmdline" 2>/dev/null | tr '\0' ' '; echo; done)"
}
# Waits until the file holds the text, or the process has ended.
wait_for_text() {  # file, text, pid
  while ! grep -qF -- "$2" "$1" 2>/dev/null; do
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.1
  done
}

# A PBM image, W x L, dots in the given rows pattern: "none", "bars".
pbm() {  # file, width, length, pattern
  local w=$2 l=$3 y x row
  {
    echo "P1"
    echo "$w $l"
    for ((y = 0; y < l; ++y)); do
      row=""
      for ((x = 0; x < w; ++x)); do
        if [[ "$4" == bars && $(((x / 8 + y / 8) % 2)) -eq 0 ]]; then row+="1 "; else row+="0 "; fi
      done
      echo "$row"
    done
  } > "$1"
}

demo() { bash "$top/tools/demo.sh" "$@"; }
out=$work/out
rc=0

case "$case_name" in
  blank)
    pbm "$work/blank.pbm" 40 20 none
    demo "$work/blank.pbm" > "$out" 2>&1 || rc=$?
    [[ $rc -eq 1 ]] || fail "exit code $rc, not 1"
    expect_output "$out" "nothing to print: no dot of $work/blank.pbm is darker than the middle grey"
    expect_nothing_left
    ;;
  copies-form)
    pbm "$work/a.pbm" 64 32 bars
    pbm "$work/b.pbm" 32 16 bars
    demo --copies 2 --form 30x20 "$work/a.pbm" "$work/b.pbm" > "$out" 2>&1 || rc=$?
    [[ $rc -eq 0 ]] || fail "exit code $rc"
    expect_output "$out" "added the form 30x20 (30 x 20 mm)"
    expect_output "$out" "printing $work/a.pbm (2 copies) on the form 30x20"
    [[ $(grep -c "printed 2 label(s)" "$out") -eq 2 ]] || fail "not two labels of each image"
    [[ $(find "$DEMO_ROOT/printed" -name 'label-*.png' | wc -l) -eq 4 ]] || fail "not four label pictures"
    expect_nothing_left
    ;;
  keep)
    pbm "$work/a.pbm" 64 32 bars
    demo --keep "$work/a.pbm" > "$out" 2>&1 || rc=$?
    [[ $rc -eq 0 ]] || fail "exit code $rc"
    [[ -n "$(root_processes)" ]] || fail "--keep left nothing running"
    print_line=$(grep -A1 "To print to it:" "$out" | tail -n 1)
    [[ -n "$print_line" ]] || fail "no print command shown"
    print_line=${print_line//IMAGE/$work/a.pbm}
    job=$(eval "$print_line") || fail "the shown print command failed: $print_line"
    "$build/bin/spoolctl" wait -P "Lumo 80" "${job#job }" -t 300 > "$work/wait" 2>&1 || fail "$(cat "$work/wait")"
    [[ $(find "$DEMO_ROOT/printed" -name 'label-*.png' | wc -l) -eq 2 ]] || fail "the kept printer did not print"
    stop_line=$(grep -A1 "To stop it all:" "$out" | tail -n 1)
    eval "$stop_line" > "$work/stop" 2>&1 || fail "the shown stop command failed: $(cat "$work/stop")"
    expect_output "$work/stop" "stopped the service Spooler"
    expect_nothing_left
    ;;
  wide)
    pbm "$work/wide.pbm" 700 16 bars
    demo "$work/wide.pbm" > "$out" 2>&1 || rc=$?
    [[ $rc -eq 0 ]] || fail "exit code $rc"
    expect_output "$out" "is 700 dots wide; the Lumo 80's printhead prints 640, so the 60 dots at its right are cut"
    pbm "$work/long.pbm" 8 8000 none
    demo "$work/long.pbm" > "$out" 2>&1 || rc=$?
    expect_output "$out" "the Lumo 80 prints labels at most 640 dots across"
    expect_output "$out" "and 7953 dots long"
    expect_nothing_left
    ;;
  interrupt-twice | interrupt-cleanup)
    pbm "$work/a.pbm" 64 32 bars
    if [[ "$case_name" == interrupt-twice ]]; then mark="== starting the spooler"; else mark="== stopping what the demo started"; fi
    # A slow printer (each answer 200 ms late), so the job is still being sent when
    # the signals come.
    printf 'delay 200\n' > "$work/slow"
    # A program started in the background of a script begins with Ctrl-C ignored,
    # and a shell that begins so cannot trap it: the demo is given Ctrl-C back, as
    # it has when a person runs it in a terminal, in a process group of its own.
    DEMO_SIM_ARGS="--script $work/slow" setsid env --default-signal=INT bash "$top/tools/demo.sh" "$work/a.pbm" \
      > "$out" 2>&1 &
    pid=$!
    if [[ "$case_name" == interrupt-twice ]]; then
      wait_for_text "$out" "$mark" "$pid" || fail "the demo ended before it started the spooler"
      kill -INT -- "-$pid" 2>/dev/null
      kill -INT -- "-$pid" 2>/dev/null
    else
      wait_for_text "$out" "== waiting for the job" "$pid" || fail "the demo ended before its job"
      kill -INT -- "-$pid" 2>/dev/null
      wait_for_text "$out" "$mark" "$pid"
      kill -INT -- "-$pid" 2>/dev/null
      kill -INT -- "-$pid" 2>/dev/null
    fi
    wait "$pid"
    rc=$?
    [[ $rc -ne 0 ]] || fail "an interrupted demo ended with 0"
    expect_output "$out" "demo: interrupted"
    expect_output "$out" "stopping what the demo started"
    expect_nothing_left
    ;;
  no-answer)
    pbm "$work/a.pbm" 64 32 bars
    printf 'fault timeout any always\n' > "$work/silent"
    DEMO_SIM_ARGS="--script $work/silent" DEMO_NO_ANSWER_SECONDS=5 demo "$work/a.pbm" > "$out" 2>&1 || rc=$?
    [[ $rc -eq 1 ]] || fail "exit code $rc, not 1"
    expect_output "$out" "the printer does not answer"
    if grep -q "Text not found" "$out"; then fail "a status without its text"; fi
    expect_nothing_left
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
for report in "$work"/sanitizer.*; do
  [[ -f "$report" ]] || continue
  fail "sanitizer report $(basename "$report")"
  cat "$report" >&2
done
if ((failures)); then
  echo "--- the demo's output:" >&2
  cat "$out" >&2
  exit 1
fi
echo "passed: $case_name"
