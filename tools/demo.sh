#!/usr/bin/env bash
# The main job: prints a label from an image through the whole chain.
#
#   bash tools/demo.sh [--line serial|tcp|usb] [path/to/label.png]
#
# On a fresh machine it installs what the build needs (tools/setup.sh), builds the
# release build and, in a machine root of its own (build/demo-root, made anew each
# run), starts a simulated Lumo 80 printer on the chosen line (default: serial, the
# pseudo-terminal COM3), the communication server and the spooler as services,
# adds the port monitor with its port LUMO1, the Lumo printers' driver and a
# printer on that port, and prints the image (default: the sample label the build
# draws, build/release/share/sample-label.png). It waits for the job, says where
# the printed label's picture is, and stops what it started.
#
# The image is printed at one image pixel a printer dot (8 dots a mm), at most
# 640 dots wide; a PNG or PBM file. DEMO_BUILD_JOBS sets the build's parallel
# jobs (default: one a core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

line=serial
image=""
while (($#)); do
  case "$1" in
    --line)
      [[ $# -ge 2 ]] || { echo "demo: --line needs serial, tcp or usb" >&2; exit 2; }
      line=$2
      shift 2
      ;;
    -h | --help)
      sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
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
case "$line" in serial | tcp | usb) ;; *) echo "demo: the line is serial, tcp or usb, not '$line'" >&2; exit 2 ;; esac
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
printer="Lumo 80"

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
config="$ORVANTA_ROOT/C/ProgramData/Orvanta/LumoPrinterDriver/config"
mkdir -p "$config/printers" "$ORVANTA_ROOT/C/ProgramData/Orvanta/LumoPrinterDriver/log"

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
printf '[General]\r\nWriteStatistics=1\r\n' > "$config/lumopmon.ini"
# The printer's settings as the control-panel applet writes them for a new printer.
printf '%s\r\n' "; Printer Name: $printer" "; Printer ID:   {6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}" \
  GL2A_DRUCKBILD_OFFSET_VERT=0.0 GL2D_ETIKET_VORSCHUB=0.0 GLAE_DRUCKBILD_OFFSET_HORIZ=0.0 GW6C_ABNAHME_LS=0 \
  GWA2_DRUCKAUSGABE=2 GWA9_DRUCKTECHNIK=0 GWE8_SCHNEIDVORR_ENA=0 GL5F_DRUCK_GESCHW=150 GL69_ETIKET_LS_VKOFFSET=0.0 \
  GL97_DRU_SATURATION_DT=0.0 GL9A_DRU_SATURATION_TTF=0.0 GW97_REVERSBETRIEB=1 GW9B_180GRAD_ETIKET=1 \
  > "$config/printers/Lumo_80.cfg"

step "switching the simulated printer on ($line line)"
"$bin/lumosim" "${sim_args[@]}" --out "$printed" > "$ORVANTA_ROOT/lumosim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do
  grep -q "^ready " "$ORVANTA_ROOT/lumosim.out" 2>/dev/null && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
grep "^ready " "$ORVANTA_ROOT/lumosim.out" || { cat "$ORVANTA_ROOT/lumosim.out" >&2; echo "demo: the simulated printer did not start" >&2; exit 1; }

step "starting the communication server as a service"
started+=(Linkhost)
"$bin/linkhost" -Service
"$bin/servicectl" query Linkhost

step "starting the spooler as a service"
"$bin/spoold" -install
started+=(Spooler)
"$bin/servicectl" start Spooler
"$bin/servicectl" query Spooler

step "adding the port monitor, the driver and a printer on the port LUMO1"
ctl() { "$bin/spoolctl" "$@"; }
ctl monitor add "ORVANTA LUMO-Port" libspoolgate.so
ctl port list
ctl driver add Lumo-80 '%WINDIR%\System32\unidrv-render' '%WINDIR%\System32\lumo.desc' \
  '%WINDIR%\System32\libdotforge.so'
ctl printer add "$printer" LUMO1 Lumo-80
ctl printer set-data "$printer" OrvantaID "{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}"
ctl printer list

step "printing $image"
job=$(ctl print -d -P "$printer" -D "$(basename "$image")" "$image")
echo "$job"
step "waiting for the job"
if ! ctl wait -P "$printer" "${job#job }" -t 120; then
  echo "demo: the job did not reach the printer; logs under $ORVANTA_ROOT/C/ProgramData/Orvanta/LumoPrinterDriver/log" >&2
  ctl jobs -P "$printer" >&2 || true
  exit 1
fi

step "what the printer did"
cat "$printed/commands.txt" | grep -v " EV18 " || true
echo "($(grep -c " EV18 " "$printed/commands.txt") pixel blocks)"
label=$(ls "$printed"/label-*.png | head -n 1)
echo
echo "The printed label's picture: $label"
