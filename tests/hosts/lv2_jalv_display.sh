#!/usr/bin/env bash
# A host keeps running when the X server goes. jalv (which has no window of
# its own) plays Korvo under a dummy JACK server, twice:
# - with no DISPLAY while an X server runs as ":0", the display the framework
#   falls back to: Korvo connects to no X server, so that server's end means
#   nothing to the host;
# - with DISPLAY naming an X server, which Korvo connects to: the server is
#   stopped mid-run, and the host goes on.
# Each time, after the server has gone, the plug-in still plays a note sent
# to it, and jalv quits as asked.
# Usage: lv2_jalv_display.sh BUNDLES URI WORK
set -uo pipefail
bundles=$1 uri=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work"
export LV2_PATH=$bundles
source "$here/jack_session.sh"

# Starts Xvfb on display $1 (a number, or "any" for a free one); sets
# xvfb_pid and xvfb_display once the server answers.
start_xvfb() {
    local log=$work/xvfb-$1.log number_file=$work/xvfb-$1.number
    if [ "$1" = any ]; then
        Xvfb -displayfd 3 -screen 0 640x480x24 3>"$number_file" >"$log" 2>&1 &
    else
        Xvfb ":$1" -screen 0 640x480x24 >"$log" 2>&1 &
    fi
    xvfb_pid=$!
    track "$xvfb_pid"
    local i
    for ((i = 0; i < session_deadline * 5; i++)); do
        kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start"; cat "$log"; return 1; }
        if [ "$1" = any ]; then xvfb_display=:$(cat "$number_file" 2>/dev/null); else xvfb_display=:$1; fi
        [ "$xvfb_display" != ":" ] && xdpyinfo -display "$xvfb_display" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    echo "Xvfb did not answer"
    return 1
}

# The plug-in plays a bass drum note sent to it: a recording of its main
# outputs holds a hit.
plays_a_note() {
    jack_midiseq note 48000 0 36 2400 >"$work/midiseq.log" 2>&1 &
    local midiseq=$!
    track "$midiseq"
    wait_for_port note:out "$session_deadline" "$midiseq" || { echo "jack_midiseq did not start"; return 1; }
    timeout "$session_deadline" jack_connect note:out korvo:in || { echo "could not connect the note"; return 1; }
    timeout $((2 + 10 * session_deadline)) jack_rec -f "$work/out.wav" -d 2 -b 16 -B 192000 \
        korvo:audio_out_1 korvo:audio_out_2 >"$work/rec.log" 2>&1 || { echo "jack_rec failed"; cat "$work/rec.log"; return 1; }
    stop_pid "$midiseq" 5
    local peak
    peak=$(sox "$work/out.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
    echo "peak after the X server went: $peak"
    awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || { echo "the plug-in no longer plays"; return 1; }
}

# jalv with Korvo while the X server started last runs; the server is
# stopped once Korvo is up. $1 says which case.
run() {
    local what=$1
    echo "--- $what"
    start_jalv korvo "$work/jalv.log" "$uri"
    wait_for_port korvo:in "$session_deadline" "$jalv_pid" || { echo "jalv did not bring Korvo up"; cat "$work/jalv.log"; exit 1; }
    stop_pid "$xvfb_pid" 5
    # A host that X ends goes at once; one that survives answers on its
    # ports and plays.
    server_answers || { echo "the JACK server stopped answering"; exit 1; }
    kill -0 "$jalv_pid" 2>/dev/null || { wait "$jalv_pid"; echo "jalv ended with status $? when the X server stopped"; cat "$work/jalv.log"; exit 1; }
    plays_a_note || exit 1
    kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv ended after the X server stopped"; cat "$work/jalv.log"; exit 1; }
    close_jalv_input
    if wait_gone "$jalv_pid" 10; then
        echo "jalv quit as asked"
    else
        # The JACK server's known hang on closing a client with this many
        # ports (README, "Known issues").
        echo "jalv did not quit after its input closed; killed"
        stop_pid "$jalv_pid" 1
    fi
    echo "$what: the host went on"
}

start_jack "$work/jackd.log" --sync --timeout 10000 || exit 1

if [ -e /tmp/.X0-lock ] || [ -e /tmp/.X11-unix/X0 ]; then
    echo "--- display :0 is in use here: the case without DISPLAY is left out"
else
    start_xvfb 0 || exit 1
    unset DISPLAY
    run "no DISPLAY, an X server on :0"
fi

start_xvfb any || exit 1
export DISPLAY=$xvfb_display
run "DISPLAY=$xvfb_display, its server stopped"
