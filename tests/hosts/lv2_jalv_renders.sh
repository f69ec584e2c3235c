#!/usr/bin/env bash
# jalv plays the LV2 plug-in under a dummy JACK server while jack_midiseq sends
# it a one-second loop of two bass drum notes, a quarter of a second apart; the
# recording of the main outputs holds a hit where each note was, spaced as the
# notes are.
# Given the state tool, jalv first loads a session saved with separate
# outputs on: then the bass drum's own pair of ports carries those hits, and
# the main outputs carry nothing.
# Usage: lv2_jalv_renders.sh BUNDLES URI WORK [STATE_TOOL]
set -uo pipefail
bundles=$1 uri=$2 work=$3 state_tool=${4:-}
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work"
export LV2_PATH=$bundles
source "$here/jack_session.sh"

rate=48000
loop=$rate      # frames in the note loop
second=12000    # the second note, frames after the first
tolerance=48    # one millisecond
seconds=4

start_jack "$work/jackd.log" --sync --timeout 10000 || exit 1

plugin=("$uri")
recorded=(korvo:audio_out_1 korvo:audio_out_2)
if [ -n "$state_tool" ]; then
    "$state_tool" "$work/state.ttl" "$uri" sep || { echo "could not write the session state"; exit 1; }
    plugin=(-l "$work/state.ttl")
    # The bass drum's pair follows the main pair.
    recorded+=(korvo:audio_out_3 korvo:audio_out_4)
fi

start_jalv korvo "$work/jalv.log" "${plugin[@]}"
wait_for_port korvo:audio_out_1 "$session_deadline" "$jalv_pid" || { echo "jalv did not bring the plug-in up"; cat "$work/jalv.log"; exit 1; }
wait_for_port korvo:in "$session_deadline" "$jalv_pid" || { echo "no MIDI input port"; jack_ports; exit 1; }

# Bass drum is note 36 in the default note map.
jack_midiseq notes "$loop" 0 36 2400 "$second" 36 2400 >"$work/midiseq.log" 2>&1 &
midiseq_pid=$!
track "$midiseq_pid"
wait_for_port notes:out "$session_deadline" "$midiseq_pid" || { echo "jack_midiseq did not start"; cat "$work/midiseq.log"; exit 1; }
timeout "$session_deadline" jack_connect notes:out korvo:in || { echo "could not connect the notes to the plug-in"; exit 1; }

# Its buffer holds the whole recording, so that a slow disk thread loses
# nothing. The server's clock slows down with a busy machine (each period
# waits for every client): the bound is far beyond the recording's length.
timeout $((seconds + 10 * session_deadline)) jack_rec -f "$work/out.wav" -d "$seconds" -b 16 -B $((2 * seconds * rate)) \
    "${recorded[@]}" \
    >"$work/rec.log" 2>&1 || { echo "jack_rec failed"; cat "$work/rec.log"; exit 1; }
kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv died while playing"; cat "$work/jalv.log"; exit 1; }

# jalv is done with: its input closes as a user's would. A jalv that does not
# quit is the JACK server's known hang on closing a client with this many
# ports (README, "Known issues"); here it is killed.
stop_pid "$midiseq_pid" 5
close_jalv_input
wait_gone "$jalv_pid" 5 || { echo "jalv did not quit after its input closed; killed"; stop_pid "$jalv_pid" 1; }

frames=$(soxi -s "$work/out.wav")
channels=$(soxi -c "$work/out.wav")
echo "recorded $frames frames on $channels channels"
[ "$channels" -eq "${#recorded[@]}" ] && [ "$frames" -ge $((seconds * rate - 2048)) ] || { echo "recording too short"; exit 1; }

hits="$work/out.wav"
if [ -n "$state_tool" ]; then
    sox "$work/out.wav" "$work/main.wav" remix 1 2
    sox "$work/out.wav" "$work/own.wav" remix 3 4
    main_peak=$(sox "$work/main.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
    echo "main outputs' peak: $main_peak"
    awk -v p="$main_peak" 'BEGIN { exit !(p < 0.001) }' || { echo "the bass drum is still in the main mix"; exit 1; }
    hits="$work/own.wav"
fi

sox "$hits" -t dat - | awk -v thresh=0.05 -v ratio=4 -f "$here/onsets.awk" >"$work/onsets.txt"
echo "onsets (frames): $(tr '\n' ' ' <"$work/onsets.txt")"

# Each gap between hits is one of the two gaps between the notes, in turn, and
# hits run from the first loop of the recording to its last.
awk -v loop="$loop" -v second="$second" -v tol="$tolerance" -v frames="$frames" '
    function near(a, b) { return a - b <= tol && b - a <= tol }
    { at[NR] = $1 }
    END {
        if (NR < 2) { print "fewer than two hits"; exit 1 }
        if (at[1] > loop + tol) { print "no hit in the first second"; exit 1 }
        if (at[NR] < frames - loop - tol) { print "no hit in the last second"; exit 1 }
        for (i = 2; i <= NR; i++) {
            gap = at[i] - at[i - 1]
            if (!near(gap, second) && !near(gap, loop - second)) {
                print "a gap of " gap " frames between hits at " at[i - 1] " and " at[i]; exit 1
            }
            if (i > 2 && near(gap, at[i - 1] - at[i - 2])) {
                print "two gaps of " gap " frames in a row at " at[i - 1]; exit 1
            }
        }
    }' "$work/onsets.txt" || exit 1
echo "hits where the notes were, on $( [ -n "$state_tool" ] && echo "the bass drum's own outputs" || echo "the main outputs"): gaps of $second and $((loop - second)) frames in turn"
