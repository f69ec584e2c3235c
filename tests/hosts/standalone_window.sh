#!/usr/bin/env bash
# The standalone application opens its window under Xvfb with no audio
# hardware and quits cleanly on SIGTERM; with no display it says so and quits.
set -euo pipefail
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work

out=$(env -u DISPLAY "$app" 2>&1) || { echo "failed without a display: $out"; exit 1; }
echo "$out" | grep -q "no display" || { echo "no message without a display: $out"; exit 1; }

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$0" >"$1/app.log" 2>&1 &
    pid=$!
    sleep 5
    kill -0 $pid || { echo "the application died"; cat "$1/app.log"; exit 1; }
    xwininfo -root -tree 2>/dev/null | grep -q "Korvo" || { echo "no Korvo window"; exit 1; }
    kill -TERM $pid
    for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
    if kill -0 $pid 2>/dev/null; then echo "still running after SIGTERM"; kill -9 $pid; exit 1; fi
    wait $pid; status=$?
    [ $status -eq 0 ] || { echo "exit status $status"; cat "$1/app.log"; exit 1; }
    echo "window opened and closed cleanly"
' "$app" "$work"
