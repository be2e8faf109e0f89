#!/usr/bin/env bash
# Kill test of the print chain (not part of CI): kills the spooler, the
# communication server and the simulated printer in the middle of jobs on a
# slowed printer, and counts what became of each job.
#
#   bash tools/killtest.sh [-n kills] [-d delay-ms] [victim ...]
#
# Victims: spooler, server, printer (default: all three, in that order), each
# killed -n times (default 20) with SIGKILL while a job is being written to the
# printer: 0 to 7 requests after its first pixel block, a step further each round,
# so the kills fall before, at and after the label's print. The printer answers
# every request after -d milliseconds (default 100). A killed printer is switched
# on again at once (it forgets its lock and memory); the spooler and the server
# are started again by the next client that needs them, as in the field. Nobody
# resumes a printer or a job. Each job is waited for (at most 120 s) and counted, per victim, as
#
#   once    printed once (its labels appeared once)
#   twice   printed more than once
#   lost    ended without all its labels (an error, or deleted)
#   stuck   not ended in time, or its printer left paused; the printer is then
#           resumed, as an operator would, and a job that still does not print
#           is cancelled, so the next round starts clean
#
# It builds the release build's programs it needs (KILLTEST_BUILD_JOBS parallel
# jobs, default 4) and works in a machine root of its own,
# build/killtest-root, made anew each run, over TCP/IP.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

kills=20
delay=100
victims=()
while (($#)); do
  case "$1" in
    -n) kills=$2; shift 2 ;;
    -d) delay=$2; shift 2 ;;
    -h | --help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    spooler | server | printer) victims+=("$1"); shift ;;
    *) echo "killtest: unknown argument $1" >&2; exit 2 ;;
  esac
done
((${#victims[@]})) || victims=(spooler server printer)

cd "$top"
echo "== building the release build's chain"
cmake --preset release >/dev/null
cmake --build --preset release -j "${KILLTEST_BUILD_JOBS:-4}" \
  --target linkhost lumosim spoold spoolctl servicectl spoolgate dotforge unidrv-render sample_label_png >/dev/null
build="$top/build/release"
bin="$build/bin"
image="$build/share/sample-label.png"

export ORVANTA_ROOT="$top/build/killtest-root"
rm -rf "$ORVANTA_ROOT"
mkdir -p "$ORVANTA_ROOT"
printed="$ORVANTA_ROOT/printed"
printer="Lumo 80"
printer_id="{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}"
address=127.0.81.$((1 + $$ % 250))

sim=""
stop_all() {
  local rc=$?
  set +e
  "$bin/servicectl" stop Spooler >/dev/null 2>&1
  "$bin/servicectl" stop Linkhost >/dev/null 2>&1
  if [[ -n "$sim" ]] && kill "$sim" 2>/dev/null; then
    while kill -0 "$sim" 2>/dev/null; do sleep 0.02; done
  fi
  exit "$rc"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

system32="$ORVANTA_ROOT/C/Windows/System32"
mkdir -p "$system32"
cp "$bin/unidrv-render" "$build/lib/libdotforge.so" "$build/lib/lumo.desc" "$build/tests/libspoolgate.so" "$system32/"
config="$ORVANTA_ROOT/C/ProgramData/Orvanta/LumoPrinterDriver/config"
mkdir -p "$config/printers"
printf '[DRIVER]\r\nownAddress=1\r\n[DEBUG]\r\nLogError=1\r\nErrorFile=Linkhost\r\n[LUMO1]\r\nbereich=2\r\ntavotyp=19\r\ntyp=5\r\nid=2\r\nipAddr=%s\r\nempfPort=0\r\nforceOpenDevice=1\r\n' \
  "$address" > "$config/CorvelDrvDev.ini"
printf '%s\r\n' "; Printer Name: $printer" "; Printer ID:   $printer_id" \
  GWA2_DRUCKAUSGABE=2 GWA9_DRUCKTECHNIK=0 GW9B_180GRAD_ETIKET=1 > "$config/printers/Lumo_80.cfg"
# A device time-out that lets a killed printer be noticed soon.
printf '[General]\r\nTAVODRVDeviceTimeout=3000\r\n' > "$config/lumopmon.ini"
printf 'delay %s\n' "$delay" > "$ORVANTA_ROOT/printer.script"

# Switches the simulated printer on and waits until it is ready.
printer_on() {
  local out="$ORVANTA_ROOT/lumosim.out"
  : > "$out"
  "$bin/lumosim" --tcp "$address" --script "$ORVANTA_ROOT/printer.script" --out "$printed" > "$out" 2>&1 &
  sim=$!
  disown "$sim"  # its kills are this script's, not news
  for _ in $(seq 200); do
    grep -q "^ready " "$out" && return 0
    sleep 0.05
  done
  echo "killtest: the simulated printer did not start" >&2
  cat "$out" >&2
  exit 1
}

# The process id of a running service, from the service host's status file, or nothing.
service_pid() {
  local pid
  pid=$(cut -d' ' -f1 "$ORVANTA_ROOT/.platform/services/$1.status" 2>/dev/null || true)
  [[ -n "$pid" && "$pid" -gt 0 ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
  return 0
}

printer_on
"$bin/linkhost" -Service >/dev/null
"$bin/spoold" -install
"$bin/servicectl" start Spooler >/dev/null
ctl() { "$bin/spoolctl" "$@"; }
# spoolctl's last line of output. Through a file, not a pipe: a spooler that the
# call starts keeps the caller's output open.
ctl_last() {
  "$bin/spoolctl" "$@" > "$ORVANTA_ROOT/ctl.out" 2>&1 || true
  tail -n 1 "$ORVANTA_ROOT/ctl.out"
}
ctl monitor add "ORVANTA LUMO-Port" libspoolgate.so
ctl driver add Lumo-80 '%WINDIR%\System32\unidrv-render' '%WINDIR%\System32\lumo.desc' '%WINDIR%\System32\libdotforge.so'
ctl printer add "$printer" LUMO1 Lumo-80
ctl printer set-data "$printer" OrvantaID "$printer_id"

labels() { ls "$printed"/label-*.png 2>/dev/null | wc -l; }
blocks() { grep -c " EV18 " "$printed/commands.txt" 2>/dev/null || true; }
requests() { wc -l < "$printed/commands.txt" 2>/dev/null || echo 0; }

# One clean job: how many labels a job prints.
job=$(ctl_last print -d -P "$printer" "$image")
[[ "$(ctl_last wait -P "$printer" "${job#job }" -t 120)" == "sent to printer" ]] ||
  { echo "killtest: the first job did not print" >&2; exit 1; }
copies=$(labels)
((copies > 0)) || { echo "killtest: the first job printed nothing" >&2; exit 1; }
echo "== a job prints $copies label(s); $kills kills of each of: ${victims[*]} (printer delay $delay ms)"

kill_victim() {
  local pid=""
  case "$1" in
    spooler) pid=$(service_pid spooler) ;;
    server) pid=$(service_pid linkhost) ;;
    printer) pid=$sim ;;
  esac
  [[ -n "$pid" ]] || return 1
  kill -KILL "$pid" 2>/dev/null || return 1
  while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
  [[ "$1" == printer ]] && printer_on
  return 0
}

results=()
for victim in "${victims[@]}"; do
  once=0 twice=0 lost=0 stuck=0 resumed=0 missed=0
  for ((k = 1; k <= kills; ++k)); do
    before=$(labels)
    first_block=$(($(blocks) + 1))
    job=$(ctl_last print -d -P "$printer" "$image")
    id=${job#job }
    # Mid-job: once its first pixel block reached the printer, and then a few
    # requests later, one more each round (up to the end of the job), so the
    # kills fall over the image, the print and what follows it.
    for _ in $(seq 1500); do
      (($(blocks) >= first_block)) && break
      sleep 0.02
    done
    target=$(($(requests) + (k - 1) % 8))
    for _ in $(seq 500); do
      (($(requests) >= target)) && break
      sleep 0.01
    done
    kill_victim "$victim" || missed=$((missed + 1))
    outcome=$(ctl_last wait -P "$printer" "$id" -t 120)
    ctl printer list > "$ORVANTA_ROOT/ctl.out" 2>&1 || true
    paused=$(grep -c $'\tpaused\t' "$ORVANTA_ROOT/ctl.out" || true)
    printed_now=$(($(labels) - before))
    if [[ "$outcome" == "sent to printer" && "$paused" == 0 ]]; then
      if ((printed_now >= 2 * copies)); then twice=$((twice + 1));
      elif ((printed_now >= copies)); then once=$((once + 1));
      else lost=$((lost + 1)); fi
    elif [[ "$outcome" == error:\ still\ waiting* || "$paused" != 0 ]]; then
      stuck=$((stuck + 1))
      # What an operator would do: resume the printer; a job that still does not
      # print is cancelled.
      ctl_last printer resume "$printer" >/dev/null
      if [[ "$(ctl_last wait -P "$printer" "$id" -t 60)" == "sent to printer" ]]; then
        resumed=$((resumed + 1))
        outcome="$outcome; printed after resume"
      else
        ctl_last cancel -P "$printer" "$id" >/dev/null
        ctl_last wait -P "$printer" "$id" -t 60 >/dev/null
      fi
      printed_now=$(($(labels) - before))
    else
      lost=$((lost + 1))
    fi
    printf '%-8s kill %2d (%d requests after the first block): %-40s labels %d\n' \
      "$victim" "$k" "$(((k - 1) % 8))" "$outcome" "$printed_now"
  done
  results+=("$(printf '%-8s once %2d  twice %2d  lost %2d  stuck %2d (printed after a resume: %d)  kills that missed: %d' \
    "$victim" "$once" "$twice" "$lost" "$stuck" "$resumed" "$missed")")
done

echo
echo "== per victim, of $kills jobs each"
printf '%s\n' "${results[@]}"
