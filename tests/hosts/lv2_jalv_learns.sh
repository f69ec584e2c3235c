#!/usr/bin/env bash
# jalv plays the LV2 plug-in under a dummy JACK server from a session state
# in which controller 7 on channel 1 is learned for the bass drum's level,
# while jack_midiseq sends it a loop of bass drum notes. A recording holds the
# hits; then a controller sends 7 at 64 (where the knob is: picked up) and at
# 0, and a second recording holds silence: the controller came in as MIDI
# and moved the knob.
# Usage: lv2_jalv_learns.sh BUNDLES URI WORK STATE_TOOL MIDI_SENDER
set -uo pipefail
bundles=$1 uri=$2 work=$3 state_tool=$4 sender=$5
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work"
export LV2_PATH=$bundles
export HOME=$work/home # no mapping for new sessions of the user's own
mkdir -p "$HOME"
source "$here/jack_session.sh"

rate=48000
seconds=2

start_jack "$work/jackd.log" --sync --timeout 10000 || exit 1
"$state_tool" "$work/state.ttl" "$uri" learn || { echo "could not write the session state"; exit 1; }
start_jalv korvo "$work/jalv.log" -l "$work/state.ttl"
wait_for_port korvo:audio_out_1 "$session_deadline" "$jalv_pid" || { echo "jalv did not bring the plug-in up"; cat "$work/jalv.log"; exit 1; }
wait_for_port korvo:in "$session_deadline" "$jalv_pid" || { echo "no MIDI input port"; jack_ports; exit 1; }

# A bass drum (note 36) every quarter of a second.
jack_midiseq notes 12000 0 36 2400 >"$work/midiseq.log" 2>&1 &
midiseq_pid=$!
track "$midiseq_pid"
wait_for_port notes:out "$session_deadline" "$midiseq_pid" || { echo "jack_midiseq did not start"; cat "$work/midiseq.log"; exit 1; }
timeout "$session_deadline" jack_connect notes:out korvo:in || { echo "could not connect the notes to the plug-in"; exit 1; }

record() {
    timeout $((seconds + 10 * session_deadline)) jack_rec -f "$1" -d "$seconds" -b 16 -B $((2 * seconds * rate)) \
        korvo:audio_out_1 korvo:audio_out_2 >"$1.log" 2>&1 || { echo "jack_rec failed"; cat "$1.log"; exit 1; }
}
peak() { sox "$1" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'; }

record "$work/before.wav"
before=$(peak "$work/before.wav")
echo "peak with the level where it was: $before"
awk -v p="$before" 'BEGIN { exit !(p > 0.05) }' || { echo "the notes did not sound"; exit 1; }

"$sender" knob b00740 b00700 >"$work/sender.log" 2>&1 &
sender_pid=$!
track "$sender_pid"
wait_for_port knob:out "$session_deadline" "$sender_pid" || { echo "the controller did not start"; cat "$work/sender.log"; exit 1; }
timeout "$session_deadline" jack_connect knob:out korvo:in || { echo "could not connect the controller"; exit 1; }
wait "$sender_pid" || { echo "the controller failed"; cat "$work/sender.log"; exit 1; }
untrack "$sender_pid"

record "$work/after.wav"
after=$(peak "$work/after.wav")
echo "peak with the level learned to 0: $after"
awk -v p="$after" 'BEGIN { exit !(p < 0.001) }' || { echo "the learned controller did not move the level"; exit 1; }
kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv died while playing"; cat "$work/jalv.log"; exit 1; }

stop_pid "$midiseq_pid" 5
close_jalv_input
wait_gone "$jalv_pid" 5 || { echo "jalv did not quit after its input closed; killed"; stop_pid "$jalv_pid" 1; }
echo "the learned controller moved the bass drum's level"
