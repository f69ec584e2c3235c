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
for _ in $(seq 100); do grep -q '^Korvo panel: http://127.0.0.1:' "$work/headless.log" && break; sleep 0.2; done
grep -q '^Korvo panel: http://127.0.0.1:' "$work/headless.log" || { echo "no panel address without a display"; cat "$work/headless.log"; kill -9 $pid; exit 1; }
kill -TERM $pid
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
if kill -0 $pid 2>/dev/null; then echo "headless still running 10 s after SIGTERM"; kill -9 $pid; wait $pid; exit 1; fi
wait $pid || { echo "headless exit status $?"; cat "$work/headless.log"; exit 1; }
grep -q 'name="filterState"' "$work/.config/Korvo.settings" || { echo "headless quit saved no state"; exit 1; }

# From a display number of its own choosing, so that runs of this test beside
# each other do not both reach for the first free number.
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24" bash -c '
    # The application runs headless if it cannot open the display when it
    # starts: it starts once the display answers.
    for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.2; done
    "$0" >"$1/app.log" 2>&1 &
    pid=$!
    # A window left behind by a failed run would make the next one quit at
    # start as a second instance: every way out ends the application.
    trap "kill -9 $pid 2>/dev/null" EXIT
    for _ in $(seq 150); do
        if ! kill -0 $pid 2>/dev/null; then
            # The windowed application allows one instance: it hands over to
            # one already running and quits.
            echo "the application died; Korvo processes running now:"
            pgrep -a -x Korvo
            cat "$1/app.log"
            exit 1
        fi
        xwininfo -root -tree 2>/dev/null | grep -q "Korvo" && break
        sleep 0.2
    done
    if ! xwininfo -root -tree 2>/dev/null | grep -q "Korvo"; then
        echo "no Korvo window within 30 s; the windows:"
        xwininfo -root -tree 2>&1 | head -40
        cat "$1/app.log"
        exit 1
    fi
    kill -TERM $pid
    for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
    if kill -0 $pid 2>/dev/null; then echo "still running after SIGTERM"; kill -9 $pid; exit 1; fi
    wait $pid; status=$?
    trap - EXIT
    [ $status -eq 0 ] || { echo "exit status $status"; cat "$1/app.log"; exit 1; }
    echo "window opened and closed cleanly"
' "$app" "$work"
