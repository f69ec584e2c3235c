#!/usr/bin/env bash
# jalv with Korvo quits once its input ends, in each of several runs, and the
# audio server keeps answering other clients.
#
# The server is PipeWire's JACK, from a PipeWire daemon of this test's own
# (its own runtime folder; no session manager, D-Bus or systemd: the daemon's
# built-in dummy driver runs the graph). Under jackd2's server jalv hangs on
# closing a client with as many ports as Korvo shows it (README, "Known
# issues"), which says nothing about Korvo, so that server is not used here.
# Every wait is for an event (a port appearing, a process ending), with a
# generous deadline that only a fault reaches.
# Usage: lv2_jalv_exits.sh KORVO_BUNDLES KORVO_URI WORK
set -uo pipefail
bundles=$1 uri=$2 work=$3
rm -rf "$work" && mkdir -p "$work/runtime" "$work/home"
source "$(dirname "$0")/jack_session.sh"

runs=5
deadline=60

command -v pipewire >/dev/null && command -v pw-jack >/dev/null ||
    { echo "PipeWire's daemon and JACK library are needed (pipewire-jack; see scripts/setup.sh)"; exit 1; }

# Every JACK client started here (jalv, jack_lsp) uses PipeWire's library and
# reaches this test's daemon only.
export LV2_PATH=$bundles HOME=$work/home
export XDG_RUNTIME_DIR=$work/runtime PIPEWIRE_RUNTIME_DIR=$work/runtime
unset PIPEWIRE_REMOTE JACK_DEFAULT_SERVER
LD_LIBRARY_PATH=$(pw-jack printenv LD_LIBRARY_PATH)
export LD_LIBRARY_PATH

# A server that answers lists its ports; one that is stuck answers nothing.
server_answers() { timeout "$deadline" jack_lsp >/dev/null 2>&1; }
jack_ports() { timeout "$deadline" jack_lsp "$@" 2>/dev/null; }

pipewire >"$work/pipewire.log" 2>&1 &
pipewire_pid=$!
track "$pipewire_pid"
for ((i = 0; i < deadline * 10; i++)); do
    kill -0 "$pipewire_pid" 2>/dev/null || break
    [ -S "$work/runtime/pipewire-0" ] && server_answers && break
    sleep 0.1
done
if ! kill -0 "$pipewire_pid" 2>/dev/null || ! server_answers; then
    echo "the PipeWire daemon did not start"
    cat "$work/pipewire.log"
    exit 1
fi

for run in $(seq "$runs"); do
    name=korvo-$run
    log=$work/$name.log
    start_jalv "$name" "$log" "$uri"
    # Korvo's MIDI input is its last port: jalv has registered them all.
    if ! wait_for_port "$name:in" "$deadline" "$jalv_pid"; then
        echo "jalv did not bring Korvo up"
        cat "$log"
        exit 1
    fi
    close_jalv_input
    if ! wait_gone "$jalv_pid" "$deadline"; then
        echo "FAIL: jalv still running ${deadline} s after its input closed (run $run)"
        server_answers && echo "  the server still answers" || echo "  the server no longer answers other clients"
        cat "$log"
        exit 1
    fi
    server_answers || { echo "FAIL: the server stopped answering after jalv quit (run $run)"; exit 1; }
done
echo "jalv quit once its input closed in each of $runs runs with Korvo, and the server kept answering"
