#!/usr/bin/env bash
# Ardour's headless VST3 scanner loads the bundle and indexes the plug-in.
set -euo pipefail
bundle=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
export HOME=$work
export LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
scanner=$(ls /usr/lib/ardour*/ardour-vst3-scanner | sed -n 1p)
"$scanner" -f -v "$bundle" >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }
cat "$work/scan.log"
grep -q 'Found Plugin: Korvo' "$work/scan.log"
grep -q 'name="Korvo" vendor="Halden Works"' "$work/scan.log"
grep -q 'n_midi_inputs="1"' "$work/scan.log"
