#!/usr/bin/env bash
# The main-job script as a user meets it, run on a finished build in a machine
# root of the test's own:
#
#   demo_script_test.sh <build folder> <case>
#
# Cases: blank (an image without a dark dot, or with its dark dots only right of
# the printhead, says there is nothing to print before anything starts),
# bad-image (a damaged PBM header is refused before anything starts), copies-form
# (copies and a form reach the printer; several images in one run), keep (--keep
# leaves a printer that spoolctl prints to; the stop command shown ends it all),
# wide (an image wider than the printhead is printed with a warning of the cut
# dots), compact (the compact printer's sample label is not cut), foreign (a
# process the run did not start survives it, though it has the machine root in
# its environment), form-mismatch (a form wider than the printhead ends the run
# at once with the printer's reason), interrupt-once (one Ctrl-C while printing
# ends the run within seconds, every service stopped by its stop),
# interrupt-twice and interrupt-cleanup (Ctrl-C, twice, or during the clean-up,
# leaves nothing of the machine root running), no-answer (--printer-off: a
# printer that does not answer ends the run with a clear message), silent-midway
# (a printer that stops answering ends the run 30 s after its last answer).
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
# Each line of standard input with the time it came (seconds since the epoch).
stamp() {
  local line
  while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done
}
# The time of the first line of the stamped file that holds the text.
time_of() {  # file, text
  grep -F -- "$2" "$1" | head -n 1 | cut -d' ' -f1
}
# Whether b - a lies within [low, high] seconds.
within() {  # a, b, low, high
  awk -v a="$1" -v b="$2" -v lo="$3" -v hi="$4" 'BEGIN { d = b - a; exit !(a != "" && b != "" && d >= lo && d <= hi) }'
}
expect_no_output() {  # file, text
  if grep -qF -- "$2" "$1"; then fail "the output has '$2'"; fi
}
out=$work/out
rc=0

case "$case_name" in
  blank)
    pbm "$work/blank.pbm" 40 20 none
    demo "$work/blank.pbm" > "$out" 2>&1 || rc=$?
    [[ $rc -eq 1 ]] || fail "exit code $rc, not 1"
    expect_output "$out" "nothing to print: no dot of $work/blank.pbm is darker than the middle grey"
    [[ $(grep -c "nothing to print" "$out") -eq 1 ]] || fail "'nothing to print' not said once"
    expect_no_output "$out" "== starting"
    # Dark dots only right of the Lumo 80's 640-dot printhead.
    {
      echo "P1"
      echo "700 8"
      for ((y = 0; y < 8; ++y)); do printf '0 %.0s' $(seq 650); printf '1 %.0s' $(seq 50); echo; done
    } > "$work/right.pbm"
    rc=0
    demo "$work/right.pbm" > "$out" 2>&1 || rc=$?
    [[ $rc -eq 1 ]] || fail "exit code $rc, not 1, for dots right of the printhead"
    expect_output "$out" "nothing to print: every dark dot of $work/right.pbm lies right of the Lumo 80's printhead"
    expect_no_output "$out" "== starting"
    expect_nothing_left
    ;;
  bad-image)
    printf 'P4\n-5 abc\n\0\0' > "$work/bad.pbm"
    demo "$work/bad.pbm" > "$out" 2>&1 || rc=$?
    [[ $rc -eq 1 ]] || fail "exit code $rc, not 1"
    expect_output "$out" "demo: $work/bad.pbm cannot be printed: damaged PBM image"
    expect_no_output "$out" "unbound variable"
    expect_no_output "$out" "== switching"
    expect_no_output "$out" "== starting"
    expect_nothing_left
    ;;
  compact)
    demo --printer compact > "$out" 2>&1 || rc=$?
    [[ $rc -eq 0 ]] || fail "exit code $rc"
    expect_output "$out" "printed 1 label"
    expect_no_output "$out" "are cut"
    expect_nothing_left
    ;;
  foreign)
    # A user's own program that follows the --keep hint: the run leaves it alone.
    pbm "$work/a.pbm" 64 32 bars
    setsid env ORVANTA_ROOT="$DEMO_ROOT" sleep 300 < /dev/null > /dev/null 2>&1 &
    foreign=$!
    demo "$work/a.pbm" > "$out" 2>&1 || rc=$?
    [[ $rc -eq 0 ]] || fail "exit code $rc"
    kill -0 "$foreign" 2>/dev/null || fail "the run ended a process it did not start"
    expect_output "$out" "sleep ($foreign) has this machine root in its environment but was not started by this run"
    expect_no_output "$out" "was still running"
    kill "$foreign" 2>/dev/null
    wait "$foreign" 2>/dev/null
    expect_nothing_left
    ;;
  form-mismatch)
    # A form wider than the Lumo 80's printhead: the printer stops the job with
    # its reason, and the run ends at once with it.
    pbm "$work/a.pbm" 64 32 bars
    demo --form 100x40 "$work/a.pbm" 2>&1 | stamp > "$out"
    rc=${PIPESTATUS[0]}
    [[ $rc -eq 1 ]] || fail "exit code $rc, not 1"
    expect_output "$out" "demo: the printer stopped the job: The print head is narrower than the paper"
    within "$(time_of "$out" "== waiting for the job")" "$(time_of "$out" "the printer stopped the job")" 0 5 ||
      fail "the run did not end within 5 s of the job"
    expect_no_output "$out" "does not answer"
    expect_nothing_left
    ;;
  interrupt-once)
    pbm "$work/a.pbm" 320 160 bars
    printf 'delay 200\n' > "$work/slow"
    DEMO_SIM_ARGS="--script $work/slow" setsid env --default-signal=INT bash "$top/tools/demo.sh" "$work/a.pbm" \
      > "$out" 2>&1 &
    pid=$!
    wait_for_text "$out" "pixel block" "$pid" || fail "the demo ended before it sent pixel blocks"
    interrupted=$EPOCHREALTIME
    kill -INT -- "-$pid" 2>/dev/null
    wait "$pid"
    rc=$?
    # Three seconds on an idle machine; the margin is for a loaded one.
    ended=$EPOCHREALTIME
    echo "ended $(awk -v a="$interrupted" -v b="$ended" 'BEGIN { print b - a }') s after Ctrl-C"
    within "$interrupted" "$ended" 0 6 ||
      fail "the run did not end within 6 s of Ctrl-C: $(awk -v a="$interrupted" -v b="$ended" 'BEGIN { print b - a }') s"
    [[ $rc -eq 130 ]] || fail "exit code $rc, not 130"
    expect_output "$out" "stopped the service Spooler"
    expect_output "$out" "stopped the service Linkhost"
    expect_no_output "$out" "was still running"
    expect_nothing_left
    ;;
  copies-form)
    pbm "$work/a.pbm" 64 32 bars
    pbm "$work/b.pbm" 32 16 bars
    demo --copies 2 --form 30x20 "$work/a.pbm" "$work/b.pbm" > "$out" 2>&1 || rc=$?
    [[ $rc -eq 0 ]] || fail "exit code $rc"
    expect_output "$out" "added the form 30x20 (30 x 20 mm)"
    expect_output "$out" "printing $work/a.pbm (2 copies) on the form 30x20"
    [[ $(grep -c "printed 2 labels" "$out") -eq 2 ]] || fail "not two labels of each image"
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
    # As a user types it in a new shell: nothing of the run's environment.
    (unset DEMO_ROOT ORVANTA_ROOT DEMO_BUILD_DIR; eval "$stop_line") > "$work/stop" 2>&1 ||
      fail "the shown stop command failed: $(cat "$work/stop")"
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
    DEMO_NO_ANSWER_SECONDS=5 demo --printer-off "$work/a.pbm" > "$out" 2>&1 || rc=$?
    [[ $rc -eq 1 ]] || fail "exit code $rc, not 1"
    expect_output "$out" "the printer does not answer: is it switched on and connected?"
    expect_no_output "$out" "Text not found"
    expect_no_output "$out" "was still running"
    expect_nothing_left
    ;;
  silent-midway)
    # The printer takes each request and answers none: the run ends after the
    # 30 s hold, counted from its last answer (before the job), not from the
    # monitor's own report half a minute later.
    pbm "$work/a.pbm" 64 32 bars
    printf 'fault timeout any always\n' > "$work/silent"
    DEMO_SIM_ARGS="--script $work/silent" demo "$work/a.pbm" 2>&1 | stamp > "$out"
    rc=${PIPESTATUS[0]}
    [[ $rc -eq 1 ]] || fail "exit code $rc, not 1"
    expect_output "$out" "the printer does not answer: is it switched on and connected?"
    within "$(time_of "$out" "== waiting for the job")" "$(time_of "$out" "the printer does not answer")" 29 40 ||
      fail "the run did not end 30 to 40 s after the printer's last answer"
    expect_no_output "$out" "was still running"
    expect_output "$out" "stopped the service Linkhost"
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
