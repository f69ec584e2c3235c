#!/usr/bin/env bash
# jalv loads the LV2 plug-in under a dummy JACK server and its output is recorded.
set -euo pipefail
bundles=$1 uri=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
export LV2_PATH=$bundles
# One fixed name: JACK reclaims a dead server's entry only under the same name.
export JACK_DEFAULT_SERVER="korvo-test"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || { echo "the dummy JACK server did not start"; cat "$work/jackd.log"; exit 1; }

jalv -i -n korvo "$uri" >"$work/jalv.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp | grep -q '^korvo:' && break; sleep 0.2; done
jack_lsp | grep -q '^korvo:' || { echo "jalv did not bring the plug-in up"; cat "$work/jalv.log"; exit 1; }

ports=$(jack_lsp | grep '^korvo:' | grep -i out | head -n 2 | tr '\n' ' ')
[ -n "$ports" ] || { echo "no output ports"; jack_lsp; exit 1; }
# shellcheck disable=SC2086
jack_rec -f "$work/out.wav" -d 2 -b 16 $ports >"$work/rec.log" 2>&1
kill -0 "${pids[1]}" || { echo "jalv died while processing"; cat "$work/jalv.log"; exit 1; }

frames=$(soxi -s "$work/out.wav")
channels=$(soxi -c "$work/out.wav")
echo "recorded $frames frames on $channels channels from $ports"
[ "$channels" -eq 2 ] && [ "$frames" -ge 48000 ] || { echo "recording too short"; exit 1; }
