#!/usr/bin/env bash
# The standalone application opens its window under Xvfb with no audio
# hardware and quits cleanly on SIGTERM; with no display it runs headless,
# prints the panel's address, and quits cleanly on SIGTERM, saving its state.
set -euo pipefail
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work

env -u DISPLAY "$app" >"$work/headless.log" 2>&1 &
pid=$!
trap 'kill -9 $pid 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q '^Korvo panel: http://127.0.0.1:' "$work/headless.log" && break; sleep 0.2; done
grep -q '^Korvo panel: http://127.0.0.1:' "$work/headless.log" || { echo "no panel address without a display"; cat "$work/headless.log"; kill -9 $pid; exit 1; }
kill -TERM $pid
wait $pid || { echo "headless exit status $?"; cat "$work/headless.log"; exit 1; }
grep -q 'name="filterState"' "$work/.config/Korvo.settings" || { echo "headless quit saved no state"; exit 1; }

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$0" >"$1/app.log" 2>&1 &
    pid=$!
    trap "kill -9 $pid 2>/dev/null || true" EXIT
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
