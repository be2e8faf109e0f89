#!/usr/bin/env bash
# The main job: prints labels from images through the whole chain.
#
#   bash tools/demo.sh [--printer lumo|compact] [--line serial|tcp|usb]
#                      [--copies N] [--form NAME] [--printer-off] [--keep] [image ...]
#   bash tools/demo.sh --stop
#
# On a fresh machine it installs what the build needs (tools/setup.sh), builds the
# release build and, in a machine root of its own (build/demo-root, made anew each
# run), starts a simulated printer on the chosen line (default: serial, the
# pseudo-terminal COM3): a Lumo 80 (default; serial, tcp or usb) behind the
# communication server, or the compact Lumo 58 (--printer compact; serial or usb)
# behind the compact-printer server. It starts that server and the spooler as
# services, adds the port monitor with its port LUMO1, the printer's driver and a
# printer on that port, and prints each image in turn (default: the sample label,
# drawn for the chosen printer's head). Every image is checked before anything
# starts. It shows each job's and the printer's status as they change, ends the
# run when the printer stops the job for a reason it states or has not answered
# for 30 s, says where the printed labels' pictures are, and stops what it
# started; --keep leaves it all running instead and says how to print to it and
# how to stop it (--stop). --printer-off switches the simulated printer off (it
# does not answer), to show how a printer that does not answer is met.
#
# The image is printed at one image pixel a printer dot (8 dots a mm): at most 640
# dots across on the Lumo 80 and 432 on the Lumo 58 (the dots right of the
# printhead are cut, with a warning), and at most 7953 dots (about 99 cm) long.
# A dot is printed where a pixel's grey (its luma 0.2126 R + 0.7152 G + 0.0722 B,
# rounded, with alpha over white) is below 128 (the job's halftone). --copies N prints N labels of each image;
# --form NAME prints on the spooler's form NAME, and a name WIDTHxLENGTH in mm
# (e.g. 60x40) is added as such a form first. DEMO_BUILD_JOBS sets the build's
# parallel jobs (default: one a core); DEMO_BUILD_DIR names a build to use as it
# is (no set-up, no build) and DEMO_ROOT another machine root (build/demo-root
# unless given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd -P)

kind=lumo
line=serial
copies=""
form=""
keep=0
printer_off=0
stop_only=0
images=()
while (($#)); do
  case "$1" in
    --printer | --line | --copies | --form)
      [[ $# -ge 2 ]] || { echo "demo: $1 needs a value" >&2; exit 2; }
      case "$1" in
        --printer) kind=$2 ;;
        --line) line=$2 ;;
        --copies) copies=$2 ;;
        --form) form=$2 ;;
      esac
      shift 2
      ;;
    --keep) keep=1; shift ;;
    --printer-off) printer_off=1; shift ;;
    --stop) stop_only=1; shift ;;
    -h | --help)
      awk 'NR > 1 && !/^#/ { exit } NR > 1' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "demo: unknown option $1" >&2
      exit 2
      ;;
    *)
      images+=("$1")
      shift
      ;;
  esac
done
case "$kind" in lumo | compact) ;; *) echo "demo: the printer is lumo or compact, not '$kind'" >&2; exit 2 ;; esac
case "$kind:$line" in
  lumo:serial | lumo:tcp | lumo:usb | compact:serial | compact:usb) ;;
  compact:*) echo "demo: the compact printer's line is serial or usb, not '$line'" >&2; exit 2 ;;
  *) echo "demo: the line is serial, tcp or usb, not '$line'" >&2; exit 2 ;;
esac
if [[ -n "$copies" ]] && ! [[ "$copies" =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "demo: --copies wants a number from 1 to 9999, not '$copies'" >&2
  exit 2
fi
if [[ -n "$form" ]] && { ((${#form} > 31)) || [[ "$form" == *\\* ]]; }; then
  echo "demo: --form wants a form name of 1 to 31 characters, not '$form'" >&2
  exit 2
fi
for i in "${!images[@]}"; do
  image=${images[$i]}
  [[ -f "$image" && -r "$image" ]] || { echo "demo: cannot read the image '$image'" >&2; exit 2; }
  images[$i]=$(cd "$(dirname "$image")" && pwd)/$(basename "$image")
done

step() { printf '\n== %s\n' "$*"; }

cd "$top"
export ORVANTA_ROOT="${DEMO_ROOT:-$top/build/demo-root}"
# What a run with --keep leaves running, for --stop (beside the root, which each
# run makes anew).
state="$ORVANTA_ROOT.kept"

# The processes outside this script's own process group with this machine root
# in their environment, one "pid program" a line; the program is empty when it
# cannot be read (another user's process).
root_processes() {
  local file pid pgid own
  own=$(ps -o pgid= -p $$ | tr -d ' ')
  for file in $(grep -lzxF "ORVANTA_ROOT=$ORVANTA_ROOT" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    [[ "$pid" == "$$" ]] && continue
    # Gone meanwhile (the search itself, for one), or one of this script's own.
    pgid=$(ps -o pgid= -p "$pid" 2>/dev/null | tr -d ' ')
    [[ -z "$pgid" || "$pgid" == "$own" ]] && continue
    echo "$pid $(readlink "/proc/$pid/exe" 2>/dev/null)"
  done
}

# Of root_processes' lines, the pids of what the run started ("own": the
# programs of its build, run from the build or from the copies in the root: the
# services, the simulated printer, anything a service started) or of what it did
# not ("foreign": a user's shell or tool that follows the --keep hint, left as it
# is). $1: own or foreign, $2: the build's programs.
pick_processes() {
  local root pid program mine
  root=$(real_root)
  while read -r pid program; do
    [[ -n "$pid" ]] || continue
    case "$program" in "$2"/* | "$root"/*) mine=own ;; *) mine=foreign ;; esac
    [[ "$mine" != "$1" ]] || echo "$pid"
  done
  return 0
}
own_processes() { root_processes | pick_processes own "$1"; }

# The machine root without symbolic links, as a process's program path reads.
real_root() { (cd "$ORVANTA_ROOT" 2>/dev/null && pwd -P) || echo "$ORVANTA_ROOT"; }

process_name() { cat "/proc/$1/comm" 2>/dev/null || echo "a process"; }

# Stops what a run started: the services in the reverse order of their start,
# each waited for until it has stopped, the simulated printer, then whatever of
# the run's own programs is still running. It says what it could not stop.
stop_everything() {
  local bin=$1 sim=$2
  shift 2
  local services=("$@") i out rc pid left
  for ((i = ${#services[@]} - 1; i >= 0; --i)); do
    rc=0
    out=$("$bin/servicectl" stop "${services[$i]}" 2>&1) || rc=$?
    if ((rc == 0)); then
      echo "stopped the service ${services[$i]}"
    elif [[ "$out" == *"error 1062"* ]]; then
      echo "the service ${services[$i]} was not running"
    elif ((rc == 3)); then
      echo "demo: the service ${services[$i]} is still stopping after 30 s" >&2
    else
      echo "demo: the service ${services[$i]} did not stop: ${out:-no reason given}" >&2
    fi
  done
  if [[ -n "$sim" ]] && kill -0 "$sim" 2>/dev/null; then
    kill "$sim" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$sim" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$sim" 2>/dev/null || true
    echo "switched the simulated printer off"
  fi
  # Whatever of the run's own programs is left (a service that did not stop) is
  # ended, a few rounds, since an ending client may still start a server.
  local found
  found=$(root_processes)
  for _ in 1 2 3; do
    left=$(pick_processes own "$bin" <<< "$found")
    [[ -z "$left" ]] && break
    for pid in $left; do
      echo "demo: $(process_name "$pid") ($pid) was still running; ended it" >&2
      kill "$pid" 2>/dev/null || true
    done
    for _ in $(seq 30); do [[ -z "$(own_processes "$bin")" ]] && break; sleep 0.1; done
    for pid in $(own_processes "$bin"); do kill -9 "$pid" 2>/dev/null || true; done
    found=$(root_processes)
  done
  for pid in $(pick_processes foreign "$bin" <<< "$found"); do
    echo "demo: note: $(process_name "$pid") ($pid) has this machine root in its environment but was not" \
      "started by this run; it is left running"
  done
  left=$(pick_processes own "$bin" <<< "$found")
  for pid in $left; do
    echo "demo: could not stop $(process_name "$pid") ($pid)" >&2
  done
  [[ -z "$left" ]] || return 1
  return 0
}

# What an earlier run with --keep left running.
stop_kept() {
  [[ -f "$state" ]] || return 0
  local kept_bin kept_sim kept_services
  kept_bin=$(sed -n 1p "$state")
  kept_sim=$(sed -n 2p "$state")
  read -r -a kept_services <<< "$(sed -n 3p "$state")"
  step "stopping what the last run with --keep left running"
  trap '' INT TERM HUP
  stop_everything "$kept_bin" "$kept_sim" "${kept_services[@]}" || true
  rm -f "$state"
  trap - INT TERM HUP
}

if ((stop_only)); then
  if [[ ! -f "$state" ]]; then
    echo "demo: nothing is running (no run with --keep left anything)"
    exit 0
  fi
  stop_kept
  exit 0
fi

stop_kept
# A picture of an earlier run never stands for this one.
rm -rf "$ORVANTA_ROOT"
mkdir -p "$ORVANTA_ROOT"

if [[ -n "${DEMO_BUILD_DIR:-}" ]]; then
  build=$(cd "$DEMO_BUILD_DIR" && pwd -P)
else
  step "installing what the build needs"
  bash tools/setup.sh
  step "building the release build"
  cmake --preset release >/dev/null
  cmake --build --preset release -j "${DEMO_BUILD_JOBS:-$(nproc)}"
  build="$top/build/release"
fi
bin="$build/bin"

printed="$ORVANTA_ROOT/printed"
if [[ "$kind" == compact ]]; then
  printer="Lumo 58"
  driver=Lumo-58
  sim_program=compactsim
  server=slimhost
  service=Slimhost
  head_dots=432
else
  printer="Lumo 80"
  driver=Lumo-80
  sim_program=lumosim
  server=linkhost
  service=Linkhost
  head_dots=640
fi
# The driver's largest label (168 x 1000 mm in 1/606 inch, 3 units a dot).
max_width_dots=1336
max_length_dots=7953
printer_id="{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}"

if ((${#images[@]} == 0)); then
  if ((head_dots == 640)); then
    images=("$build/share/sample-label.png")
  else
    # The sample label drawn for this printer's head, so no dot of it is cut.
    images=("$ORVANTA_ROOT/sample-label.png")
    "$bin/sample-label" --size "${head_dots}x208" --out "${images[0]}" "ORVANTA LUMO 58" "SAMPLE LABEL"
  fi
fi

# The width and length of a PNG or PBM image in pixels, or nothing.
image_size() {
  local magic
  magic=$(head -c 2 "$1" | od -An -c | tr -d ' ')
  if [[ "$magic" == '211P' ]]; then
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
  elif [[ "$magic" == P1 || "$magic" == P4 ]]; then
    head -c 4096 "$1" | LC_ALL=C tr -c '[:graph:]\n' ' ' | sed 's/#.*//' |
      awk '{ for (i = 1; i <= NF; ++i) t[n++] = $i } n >= 3 { print t[1], t[2]; exit }'
  fi
}

# Checks an image before anything starts, as the driver reads it: its size, that
# the driver can read it, and that the printhead prints a dot of it. Ends the run
# with the reason otherwise.
check_image() {
  local image=$1 size width="" length markup err cut
  size=$(image_size "$image" || true)
  if [[ "$size" =~ ^([0-9]+)\ ([0-9]+)$ ]]; then
    width=${BASH_REMATCH[1]}
    length=${BASH_REMATCH[2]}
    if ((width > max_width_dots || length > max_length_dots)); then
      echo "demo: $image is $width x $length dots; the $printer prints labels at most $head_dots dots across" \
        "(wider images up to $max_width_dots dots are cut at the right) and $max_length_dots dots long" >&2
      exit 1
    fi
  fi
  markup="$ORVANTA_ROOT/check.markup"
  if ! err=$("$bin/unidrv-render" --description "$build/lib/lumo.desc" --plugin "$build/lib/libdotforge.so" \
    --output "$markup" "$image" 2>&1); then
    echo "demo: $image cannot be printed: ${err#unidrv-render: "$image": }" >&2
    exit 1
  fi
  if [[ "$err" == *"the label is blank"* ]]; then
    echo "demo: nothing to print: no dot of $image is darker than the middle grey" >&2
    exit 1
  fi
  # The raster lines: one block of hexadecimal dots a line, the first at the left.
  read -r cut < <(awk -v head=$((head_dots / 4)) '
    /<block>/ { line = $0; sub(/.*<block>/, "", line); sub(/<\/block>.*/, "", line)
                if (substr(line, 1, head) ~ /[1-9a-fA-F]/) inside = 1 }
    END { print inside ? 0 : 1 }' "$markup")
  rm -f "$markup"
  if ((cut)); then
    echo "demo: nothing to print: every dark dot of $image lies right of the $printer's printhead ($head_dots dots)," \
      "where the dots are cut" >&2
    exit 1
  fi
  if [[ -n "$width" ]] && ((width > head_dots)); then
    echo "demo: warning: $image is $width dots wide; the $printer's printhead prints $head_dots," \
      "so the $((width - head_dots)) dots at its right are cut" >&2
  fi
}

step "checking the image(s)"
for image in "${images[@]}"; do
  check_image "$image"
  echo "  $image"
done

# What the printer's record of requests says, in words: one line a step, a run of
# the same request counted.
describe_record() {
  awk '
    function step(one, many) {
      if (one == last) { n++; return }
      flush(); last = one; plural = many; n = 1
    }
    function flush() {
      if (last == "") return
      if (n == 1) print "  " last; else print "  " sprintf(plural, n)
    }
    $2 == "XL04" { step(/handle 0x0+ *$/ ? "found the printer locked by another session" : "locked the printer",
                        /handle 0x0+ *$/ ? "found the printer locked by another session (%d times)" : "locked the printer (%d times)"); next }
    $2 == "XL05" { step("released the printer", "released the printer (%d times)"); next }
    $2 == "XL06" { step("printed a label", "printed a label (%d times)"); next }
    $2 == "XL07" { step("cleared the pixel memory", "cleared the pixel memory (%d times)"); next }
    $2 == "EV18" { step("sent 1 pixel block", "sent %d pixel blocks"); next }
    $2 == "PL03" { step("asked for the status", "asked for the status (%d times)"); next }
    $2 == "WT0C" { step("read the software version", "read the software version (%d times)"); next }
    $2 == "EL10" { step("read the printhead width", "read the printhead width (%d times)"); next }
    $2 == "GW7F" { step("read the printhead type", "read the printhead type (%d times)"); next }
    { step("read or wrote 1 setting", "read or wrote %d settings") }
    END { flush() }' "$1"
}

# "1 label", "2 labels".
count() { if (($1 == 1)); then echo "1 $2"; else echo "$1 ${3:-$2s}"; fi; }

# A service's state and process in words, from servicectl's status line.
service_state() {
  local line
  line=$("$bin/servicectl" query "$1" 2>/dev/null) || { echo "unknown"; return; }
  [[ "$line" =~ :\ ([A-Z_]+)\ .*pid=(-?[0-9]+) ]] || { echo "unknown"; return; }
  case "${BASH_REMATCH[1]}" in
    RUNNING) echo "running (process ${BASH_REMATCH[2]})" ;;
    START_PENDING) echo "starting" ;;
    STOP_PENDING) echo "stopping" ;;
    STOPPED) echo "stopped" ;;
    *) echo "${BASH_REMATCH[1],,}" | tr _ ' ' ;;
  esac
}

# Waits until a service has started (at most 30 s); says its state.
wait_running() {
  local state
  for _ in $(seq 300); do
    state=$(service_state "$1")
    [[ "$state" == starting ]] || break
    sleep 0.1
  done
  echo "the service $1 is $state"
  [[ "$state" == running* ]] || { echo "demo: the service $1 did not start" >&2; exit 1; }
}

sim=""
started=()
cleaning=0
finish() {
  local rc=$?
  ((cleaning)) && return
  cleaning=1
  # The clean-up runs once and to the end, whatever signal comes meanwhile.
  trap '' INT TERM HUP
  set +e
  if ((keep && rc == 0)); then
    printf '%s\n%s\n%s\n' "$bin" "$sim" "${started[*]}" > "$state"
    exit 0
  fi
  step "stopping what the demo started"
  stop_everything "$bin" "$sim" "${started[@]}" || { ((rc)) || rc=1; }
  exit "$rc"
}
trap finish EXIT
trap 'echo; echo "demo: interrupted" >&2; exit 130' INT TERM HUP

step "installing the driver's files in the machine root $ORVANTA_ROOT"
system32="$ORVANTA_ROOT/C/Windows/System32"
mkdir -p "$system32"
cp "$bin/unidrv-render" "$build/lib/libdotforge.so" "$build/lib/lumo.desc" "$build/tests/libspoolgate.so" "$system32/"
# The port monitor's prompt program, for its prompts where it has a display.
if [[ -x "$bin/lumoprompt" ]]; then cp "$bin/lumoprompt" "$system32/"; fi
# The system's printer dialogs, which the applet's printer tree starts.
if [[ -x "$bin/rundll32" ]]; then cp "$bin/rundll32" "$system32/rundll32.exe"; fi
# The language files, where the port monitor, the applet and the port tool read
# them without an InstallDir: the installation's folder under Program Files.
languages="$ORVANTA_ROOT/C/Program Files/Orvanta/Lumo/languages"
mkdir -p "$languages"
cp "$build"/share/languages/language_*.txt "$languages/"
config="$ORVANTA_ROOT/C/ProgramData/Orvanta/LumoPrinterDriver/config"
log="$ORVANTA_ROOT/C/ProgramData/Orvanta/LumoPrinterDriver/log"
mkdir -p "$config/printers" "$log"

if [[ "$kind" == compact ]]; then
  # The compact-printer server's device file: its device LUMO1 is the monitor's port.
  case "$line" in
    serial) sim_args=(--com 3); link=$'typ=1\r\nnummer=3' ;;
    usb) sim_args=(--usb printer1); link=$'typ=2' ;;
  esac
  printf '[DEBUG]\r\nLogError=1\r\n[LUMO1]\r\n%s\r\n' "$link" > "$config/CorvelDrvDev58.ini"
  # The printer's settings as the control-panel applet writes them for a new Lumo-58.
  printf '%s\r\n' "; Printer Name: $printer" "; Printer ID:   $printer_id" \
    GL2A_DRUCKBILD_OFFSET_VERT=0.0 GLAE_DRUCKBILD_OFFSET_HORIZ=0.0 GWA2_DRUCKAUSGABE=2 GL69_ETIKET_LS_VKOFFSET=0.0 \
    GL70_ETIKET_LS_HKOFFSET=0.0 > "$config/printers/Lumo_58.cfg"
else
  case "$line" in
    serial)
      sim_args=(--com 3)
      link=$'typ=1\r\nnummer=3\r\nid=4'
      ;;
    tcp)
      address=127.0.80.$((1 + $$ % 250))
      sim_args=(--tcp "$address")
      link=$'typ=5\r\nid=2\r\nipAddr='"$address"$'\r\nempfPort=0\r\nforceOpenDevice=1'
      ;;
    usb)
      sim_args=(--usb printer1 --id "SIM-USB 0001")
      link=$'typ=9\r\nid=5'
      ;;
  esac
  # The device file: the communication server's device LUMO1 is the monitor's port.
  printf '[DRIVER]\r\nownAddress=1\r\n[DEBUG]\r\nLogError=1\r\nErrorFile=Linkhost\r\n[LUMO1]\r\nbereich=2\r\ntavotyp=19\r\n%s\r\n' \
    "$link" > "$config/CorvelDrvDev.ini"
  # The printer's settings as the control-panel applet writes them for a new printer.
  printf '%s\r\n' "; Printer Name: $printer" "; Printer ID:   $printer_id" \
    GL2A_DRUCKBILD_OFFSET_VERT=0.0 GL2D_ETIKET_VORSCHUB=0.0 GLAE_DRUCKBILD_OFFSET_HORIZ=0.0 GW6C_ABNAHME_LS=0 \
    GWA2_DRUCKAUSGABE=2 GWA9_DRUCKTECHNIK=0 GWE8_SCHNEIDVORR_ENA=0 GL5F_DRUCK_GESCHW=150 GL69_ETIKET_LS_VKOFFSET=0.0 \
    GL97_DRU_SATURATION_DT=0.0 GL9A_DRU_SATURATION_TTF=0.0 GW97_REVERSBETRIEB=1 GW9B_180GRAD_ETIKET=1 \
    > "$config/printers/Lumo_80.cfg"
fi
printf '[General]\r\nWriteStatistics=1\r\n' > "$config/lumopmon.ini"

if ((printer_off)); then
  step "putting the simulated $printer printer on its line, switched off ($line line)"
  if [[ "$kind" == compact ]]; then
    sim_args+=(--silent)
  else
    printf 'silent on\n' > "$ORVANTA_ROOT/printer-off.script"
    sim_args+=(--script "$ORVANTA_ROOT/printer-off.script")
  fi
else
  step "switching the simulated $printer printer on ($line line)"
fi
sim_out="$ORVANTA_ROOT/$sim_program.out"
# shellcheck disable=SC2086 # DEMO_SIM_ARGS: extra words for the simulated printer (tests)
"$bin/$sim_program" "${sim_args[@]}" ${DEMO_SIM_ARGS:-} --out "$printed" > "$sim_out" 2>&1 &
sim=$!
for _ in $(seq 100); do
  grep -q "^ready " "$sim_out" 2>/dev/null && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
grep -q "^ready " "$sim_out" || { cat "$sim_out" >&2; echo "demo: the simulated printer did not start" >&2; exit 1; }
case "$line" in
  serial) echo "the printer is on the serial line COM3" ;;
  tcp) echo "the printer listens on $address" ;;
  usb) echo "the printer is on the USB port as printer1" ;;
esac

if [[ "$kind" == compact ]]; then
  step "starting the compact-printer server as a service"
else
  step "starting the communication server as a service"
fi
started+=("$service")
"$bin/$server" -Service
wait_running "$service"

step "starting the spooler as a service"
"$bin/spoold" -install
started+=(Spooler)
"$bin/servicectl" start Spooler >/dev/null
wait_running Spooler

step "adding the port monitor, the driver and a printer on the port LUMO1"
ctl() { "$bin/spoolctl" "$@"; }
ctl monitor add "ORVANTA LUMO-Port" libspoolgate.so
ctl port list
ctl driver add "$driver" '%WINDIR%\System32\unidrv-render' '%WINDIR%\System32\lumo.desc' \
  '%WINDIR%\System32\libdotforge.so'
ctl printer add "$printer" LUMO1 "$driver"
ctl printer set-data "$printer" OrvantaID "$printer_id"
ctl printer list
job_settings=()
[[ -n "$copies" ]] && job_settings+=(-n "$copies")
if [[ -n "$form" ]]; then
  if [[ "$form" =~ ^([1-9][0-9]{0,3})x([1-9][0-9]{0,4})$ ]] && ! ctl form list | grep -qxF "$form"; then
    ctl form add "$form" "${BASH_REMATCH[1]}000" "${BASH_REMATCH[2]}000"
    echo "added the form $form (${BASH_REMATCH[1]} x ${BASH_REMATCH[2]} mm)"
  fi
  job_settings+=(-f "$form")
fi

# Waits for a job, showing its and the printer's status as they change and the
# pixel blocks sent so far. Returns 4 when the printer stops the job for a reason
# the user must act on (the printer paused or in error), 5 when the printer has
# not answered for the hold (DEMO_NO_ANSWER_SECONDS, 30 s) and 3 when the job did
# not reach the printer otherwise.
wait_for_job() {
  local job=$1 out="$ORVANTA_ROOT/wait-$1.out" shown=0 blocks=0 answers=0 now waiter rc=0
  local hold=${DEMO_NO_ANSWER_SECONDS:-30} last_answer=$SECONDS
  : > "$out"
  ctl wait -P "$printer" "$job" -t 600 -e "$hold" -v > "$out" 2>&1 &
  waiter=$!
  while kill -0 "$waiter" 2>/dev/null; do
    now=$(wc -l < "$out")
    if ((now > shown)); then
      sed -n "$((shown + 1)),${now}p" "$out" | sed 's/^/  /'
      shown=$now
    fi
    if grep -qE "^printer: (paused|error)" "$out"; then
      rc=4
      break
    fi
    if [[ -f "$printed/commands.txt" ]]; then
      # The Lumo printer's record: every request with its answer.
      now=$(grep -c " EV18 " "$printed/commands.txt" || true)
      if ((now > blocks)); then
        echo "  sent $(count "$now" "pixel block")"
        blocks=$now
      fi
      now=$(grep -vc "no answer" "$printed/commands.txt" || true)
      if ((now > answers)); then
        answers=$now
        last_answer=$SECONDS
      fi
      if ((SECONDS - last_answer >= hold)); then
        rc=5
        break
      fi
    fi
    sleep 0.3
  done
  if kill -0 "$waiter" 2>/dev/null; then
    kill "$waiter" 2>/dev/null
    wait "$waiter" 2>/dev/null || true
  elif ! wait "$waiter"; then
    rc=3
    grep -q "^error: the job has not printed for" "$out" && rc=5
  fi
  sed -n "$((shown + 1)),\$p" "$out" | sed 's/^/  /'
  return "$rc"
}

# A PNG picture's width and length in dots.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4, "x", $5*16777216+$6*65536+$7*256+$8 }'; }

labels_before=0
for image in "${images[@]}"; do
  step "printing $image${copies:+ ($(count "$copies" copy copies))}${form:+ on the form $form}"
  print_err="$ORVANTA_ROOT/print.err"
  if ! job=$(ctl print -d "${job_settings[@]}" -P "$printer" -D "$(basename "$image")" "$image" 2> "$print_err"); then
    # The render program's own reason; spoolctl's line about it says nothing more.
    grep -v "^spoolctl: render program" "$print_err" >&2
    echo "demo: $image was not printed" >&2
    exit 1
  fi
  grep -v "^spoolctl: render program" "$print_err" >&2 || true
  echo "$job"
  step "waiting for the job"
  rc=0
  wait_for_job "${job#job }" || rc=$?
  case "$rc" in
    0) ;;
    4)
      reason=$(grep "^status: " "$ORVANTA_ROOT/wait-${job#job }.out" | tail -n 1)
      [[ -n "$reason" ]] || reason="the printer is paused."
      echo "demo: the printer stopped the job: ${reason#status: }" \
        "The job waits in the queue; logs under $log" >&2
      exit 1
      ;;
    5)
      echo "demo: the printer does not answer: is it switched on and connected? The job waits in the queue;" \
        "logs under $log" >&2
      exit 1
      ;;
    *)
      echo "demo: the job did not reach the printer; logs under $log" >&2
      exit 1
      ;;
  esac
  labels=$(find "$printed" -maxdepth 1 -name 'label-*.png' 2>/dev/null | wc -l)
  if ((labels == labels_before)); then
    step "what the printer did"
    [[ -f "$printed/commands.txt" ]] && describe_record "$printed/commands.txt"
    echo "demo: the job was sent, but the printer printed no label; logs under $log" >&2
    exit 1
  fi
  echo "printed $(count $((labels - labels_before)) label)"
  labels_before=$labels
done

step "what the printer did"
if [[ "$kind" == compact ]]; then
  # The compact printer keeps no command record; the server logs its frames.
  echo "  printed $(count "$labels_before" label) (server log: $log/CorvelDrvErr58.log)"
else
  describe_record "$printed/commands.txt"
fi
grep -h "language file is" "$log/spoolgate.log" 2>/dev/null | tail -n 1 | sed 's/.*; /  the port monitor: /' || true
echo
echo "The printed labels' pictures:"
while read -r picture; do
  echo "  $picture ($(png_size "$picture") dots)"
done < <(find "$printed" -maxdepth 1 -name 'label-*.png' | sort)

if ((keep)); then
  echo
  echo "The $printer printer, its server and the spooler keep running. To print to it:"
  printf '  ORVANTA_ROOT=%q %q print -d -P %q IMAGE\n' "$ORVANTA_ROOT" "$bin/spoolctl" "$printer"
  echo "To stop it all:"
  if [[ -n "${DEMO_ROOT:-}" ]]; then
    printf '  DEMO_ROOT=%q bash %q --stop\n' "$DEMO_ROOT" "$top/tools/demo.sh"
  else
    printf '  bash %q --stop\n' "$top/tools/demo.sh"
  fi
fi
