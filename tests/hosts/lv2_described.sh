#!/usr/bin/env bash
# The LV2 bundle is found by lv2ls and described by lv2info under its URI.
set -euo pipefail
bundles=$1 uri=$2
export LV2_PATH=$bundles
lv2ls | grep -x "$uri" >/dev/null || { echo "lv2ls does not list $uri"; lv2ls; exit 1; }
info=$(lv2info "$uri")
grep -q "Name: *Korvo" <<<"$info" || { echo "lv2info gives no name"; exit 1; }
grep -q "lv2core#InputPort" <<<"$info" || { echo "no input port"; exit 1; }
grep -q "AtomPort" <<<"$info" || { echo "no MIDI event port"; exit 1; }
grep -q "Symbol: *audio_out_1" <<<"$info" || { echo "no audio output"; exit 1; }
echo "lv2info describes $uri"
