#!/usr/bin/env bash
# The main job: prints a label from an image through the whole chain.
#
#   bash tools/demo.sh [--printer lumo|compact] [--line serial|tcp|usb] [path/to/label.png]
#
# On a fresh machine it installs what the build needs (tools/setup.sh), builds the
# release build and, in a machine root of its own (build/demo-root, made anew each
# run), starts a simulated printer on the chosen line (default: serial, the
# pseudo-terminal COM3): a Lumo 80 (default; serial, tcp or usb) behind the
# communication server, or the compact Lumo 58 (--printer compact; serial or usb)
# behind the compact-printer server. It starts that server and the spooler as
# services, adds the port monitor with its port LUMO1, the printer's driver and a
# printer on that port, and prints the image (default: the sample label the build
# draws, build/release/share/sample-label.png). It waits for the job, says where
# the printed label's picture is, and stops what it started.
#
# The image is printed at one image pixel a printer dot (8 dots a mm), at most
# 640 dots wide on the Lumo 80 and 432 on the Lumo 58 (wider images are cut at the
# right); a PNG or PBM file. DEMO_BUILD_JOBS sets the build's parallel jobs
# (default: one a core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

kind=lumo
line=serial
image=""
while (($#)); do
  case "$1" in
    --printer)
      [[ $# -ge 2 ]] || { echo "demo: --printer needs lumo or compact" >&2; exit 2; }
      kind=$2
      shift 2
      ;;
    --line)
      [[ $# -ge 2 ]] || { echo "demo: --line needs serial, tcp or usb" >&2; exit 2; }
      line=$2
      shift 2
      ;;
    -h | --help)
      sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "demo: unknown option $1" >&2
      exit 2
      ;;
    *)
      [[ -z "$image" ]] || { echo "demo: one image only" >&2; exit 2; }
      image=$1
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
if [[ -n "$image" ]]; then
  [[ -r "$image" ]] || { echo "demo: cannot read the image '$image'" >&2; exit 2; }
  image=$(cd "$(dirname "$image")" && pwd)/$(basename "$image")
fi

step() { printf '\n== %s\n' "$*"; }

cd "$top"
step "installing what the build needs"
bash tools/setup.sh
step "building the release build"
cmake --preset release >/dev/null
cmake --build --preset release -j "${DEMO_BUILD_JOBS:-$(nproc)}"
build="$top/build/release"
bin="$build/bin"
[[ -n "$image" ]] || image="$build/share/sample-label.png"

export ORVANTA_ROOT="$top/build/demo-root"
rm -rf "$ORVANTA_ROOT"
mkdir -p "$ORVANTA_ROOT"
printed="$ORVANTA_ROOT/printed"
if [[ "$kind" == compact ]]; then
  printer="Lumo 58"
  driver=Lumo-58
  sim_program=compactsim
  server=slimhost
  service=Slimhost
else
  printer="Lumo 80"
  driver=Lumo-80
  sim_program=lumosim
  server=linkhost
  service=Linkhost
fi
printer_id="{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}"

sim=""
started=()
stop_all() {
  local rc=$?
  set +e
  step "stopping what the demo started"
  for ((i = ${#started[@]} - 1; i >= 0; --i)); do
    "$bin/servicectl" stop "${started[$i]}" >/dev/null 2>&1 && echo "stopped the service ${started[$i]}"
  done
  if [[ -n "$sim" ]]; then
    kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
    echo "switched the simulated printer off"
  fi
  exit "$rc"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

step "installing the driver's files in the machine root $ORVANTA_ROOT"
system32="$ORVANTA_ROOT/C/Windows/System32"
mkdir -p "$system32"
cp "$bin/unidrv-render" "$build/lib/libdotforge.so" "$build/lib/lumo.desc" "$build/tests/libspoolgate.so" "$system32/"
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

step "switching the simulated $printer printer on ($line line)"
sim_out="$ORVANTA_ROOT/$sim_program.out"
"$bin/$sim_program" "${sim_args[@]}" --out "$printed" > "$sim_out" 2>&1 &
sim=$!
for _ in $(seq 100); do
  grep -q "^ready " "$sim_out" 2>/dev/null && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
grep "^ready " "$sim_out" || { cat "$sim_out" >&2; echo "demo: the simulated printer did not start" >&2; exit 1; }

if [[ "$kind" == compact ]]; then
  step "starting the compact-printer server as a service"
else
  step "starting the communication server as a service"
fi
started+=("$service")
"$bin/$server" -Service
"$bin/servicectl" query "$service"

step "starting the spooler as a service"
"$bin/spoold" -install
started+=(Spooler)
"$bin/servicectl" start Spooler
"$bin/servicectl" query Spooler

step "adding the port monitor, the driver and a printer on the port LUMO1"
ctl() { "$bin/spoolctl" "$@"; }
ctl monitor add "ORVANTA LUMO-Port" libspoolgate.so
ctl port list
ctl driver add "$driver" '%WINDIR%\System32\unidrv-render' '%WINDIR%\System32\lumo.desc' \
  '%WINDIR%\System32\libdotforge.so'
ctl printer add "$printer" LUMO1 "$driver"
ctl printer set-data "$printer" OrvantaID "$printer_id"
ctl printer list

step "printing $image"
job=$(ctl print -d -P "$printer" -D "$(basename "$image")" "$image")
echo "$job"
step "waiting for the job"
if ! ctl wait -P "$printer" "${job#job }" -t 120; then
  echo "demo: the job did not reach the printer; logs under $log" >&2
  ctl jobs -P "$printer" >&2 || true
  exit 1
fi

step "what the printer did"
if [[ "$kind" == compact ]]; then
  # The compact printer keeps no command record; the server logs its frames.
  echo "$(ls "$printed"/label-*.png 2>/dev/null | wc -l) label(s) printed (server log: $log/CorvelDrvErr58.log)"
else
  cat "$printed/commands.txt" | grep -v " EV18 " || true
  echo "($(grep -c " EV18 " "$printed/commands.txt") pixel blocks)"
fi
grep -h "language file is" "$log/spoolgate.log" 2>/dev/null | tail -n 1 | sed 's/.*; /the port monitor: /' || true
label=$(ls "$printed"/label-*.png 2>/dev/null | head -n 1)
if [[ -z "$label" ]]; then
  echo "demo: the job was sent, but the printer printed no label; logs under $log" >&2
  exit 1
fi
echo
echo "The printed label's picture: $label"
