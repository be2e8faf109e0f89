#!/usr/bin/env bash
# The main job: sets up a fresh machine, builds the release build and starts what
# exists of the print chain in a machine root of its own (build/demo-root): a
# simulated label printer on the serial line COM3 and the communication server as a
# service, configured for that printer. It sets up no spooler and no printer on a
# port of the port monitor, so no label is printed: the demo shows the server and
# the printer running, then stops them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
bin="$top/build/release/bin"

export ORVANTA_ROOT="$top/build/demo-root"
rm -rf "$ORVANTA_ROOT"
mkdir -p "$ORVANTA_ROOT"
config="$ORVANTA_ROOT/C/ProgramData/Orvanta/LumoPrinterDriver/config"
mkdir -p "$config"
printf '[DRIVER]\r\nownAddress=1\r\n[DEBUG]\r\nLogError=1\r\nErrorFile=Linkhost\r\n[Lumo1]\r\ntyp=1\r\nnummer=3\r\nid=4\r\n' \
  > "$config/CorvelDrvDev.ini"

echo "== simulated printer on COM3"
"$bin/lumosim" --com 3 > "$ORVANTA_ROOT/lumosim.out" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q "ready COM3" "$ORVANTA_ROOT/lumosim.out" 2>/dev/null && break; sleep 0.1; done
cat "$ORVANTA_ROOT/lumosim.out"

echo "== communication server registered and started as a service"
"$bin/linkhost" -Service
"$bin/servicectl" query Linkhost
echo "== stopping"
"$bin/servicectl" stop Linkhost
"$bin/servicectl" query Linkhost
echo "== service events"
cat "$ORVANTA_ROOT/C/Windows/EventLog/Linkhost.log"
echo
echo "No label was printed: this demonstration sets up no spooler and no printer on"
echo "a port of the port monitor."
