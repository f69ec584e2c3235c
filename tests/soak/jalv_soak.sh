#!/usr/bin/env bash
# A soak of the LV2 plug-in with its editor open in a real host: jalv.gtk3
# under Xvfb and a dummy JACK server, a busy bar of notes on eight voices
# played into it without end by jack_midiseq, and the editor clicked, dragged
# and keyed at random (windowWatch.mjs) for SECONDS. jalv, the view helper
# and WebKit's processes must live to the end, with their memory flat after
# the warm-up (for runs of ten minutes or more); the plug-in's outputs must
# still run at the end, and jalv must quit when asked.
# Usage (under xvfb-run): jalv_soak.sh SECONDS BUNDLES URI WORK
set -uo pipefail
seconds=$1 bundles=$2 uri=$3 work=$4
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work"
export LV2_PATH=$bundles HOME=$work
source "$here/../hosts/jack_session.sh"
# Runs "$@" until it succeeds, for at most $1 seconds; the bound only matters
# when the event never comes, however busy the machine.
within() { local end=$((SECONDS + $1)); shift; until "$@"; do ((SECONDS < end)) || return 1; sleep 0.2; done; }
within 120 eval 'xwininfo -root >/dev/null 2>&1' || { echo "the display did not answer"; exit 1; }
start_jack "$work/jackd.log" || exit 1

jalv.gtk3 -n korvo "$uri" </dev/null >"$work/jalv.log" 2>&1 &
jalv_pid=$!
track "$jalv_pid"
wait_for_port korvo:in "$session_deadline" "$jalv_pid" || { echo "jalv did not bring the plug-in up"; cat "$work/jalv.log"; exit 1; }

# Sixteen sixteenths at 120 BPM over eight voices of the default note map
# (bass drum, snare, toms, rim shot, clap, hi-hats), looped.
notes=(36 42 38 42 41 46 39 42 36 45 38 37 48 42 39 46)
steps=()
for i in "${!notes[@]}"; do steps+=($((i * 6000)) "${notes[i]}" 2400); done
jack_midiseq notes 96000 "${steps[@]}" >"$work/midiseq.log" 2>&1 &
midiseq_pid=$!
track "$midiseq_pid"
wait_for_port notes:out "$session_deadline" "$midiseq_pid" || { echo "jack_midiseq did not start"; cat "$work/midiseq.log"; exit 1; }
timeout "$session_deadline" jack_connect notes:out korvo:in || { echo "could not connect the notes to the plug-in"; exit 1; }

node "$here/windowWatch.mjs" "$jalv_pid" '^Korvo$' "$seconds" || { echo "the soak failed"; tail -20 "$work/jalv.log"; exit 1; }
kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv died during the soak"; cat "$work/jalv.log"; exit 1; }

# Still running: a second of the main outputs is recorded. (Whether it holds
# sound is up to where the clicks left the mutes and faders.)
timeout $((10 * session_deadline)) jack_rec -f "$work/end.wav" -d 1 -b 16 korvo:audio_out_1 korvo:audio_out_2 \
    >"$work/rec.log" 2>&1 || { echo "jack_rec failed"; cat "$work/rec.log"; exit 1; }
[ "$(soxi -s "$work/end.wav")" -ge 47000 ] || { echo "the last second was not recorded whole"; exit 1; }
echo "the last second's peak: $(sox "$work/end.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')"

stop_pid "$midiseq_pid" 5
# The host quits as asked, without a crash.
quit_host "$jalv_pid" "$work/jalv.log" || exit 1
echo "jalv soak passed"
