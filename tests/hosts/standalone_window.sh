#!/usr/bin/env bash
# The standalone application opens its window under Xvfb with no audio
# hardware and quits cleanly on SIGTERM; with no display it runs headless,
# prints the panel's address, and quits cleanly on SIGTERM, saving its state.
set -euo pipefail
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
# Every wait is for an event, checked five times a second; the deadline only
# matters when the event never comes, however slow the build and busy the
# machine.
deadline=120
# Runs "$@" until it succeeds, for at most $1 seconds.
within() { local end=$((SECONDS + $1)); shift; until "$@"; do ((SECONDS < end)) || return 1; sleep 0.2; done; }
stopped() { ! kill -0 "$1" 2>/dev/null; }

env -u DISPLAY "$app" >"$work/headless.log" 2>&1 &
pid=$!
within $deadline grep -qs '^Korvo panel: http://127.0.0.1:' "$work/headless.log" ||
    { echo "no panel address without a display"; cat "$work/headless.log"; kill -9 $pid; exit 1; }
kill -TERM $pid
if ! within $deadline stopped $pid; then echo "headless still running $deadline s after SIGTERM"; kill -9 $pid; wait $pid; exit 1; fi
wait $pid || { echo "headless exit status $?"; cat "$work/headless.log"; exit 1; }
grep -q 'name="filterState"' "$work/.config/Korvo.settings" || { echo "headless quit saved no state"; exit 1; }

# From a display number of its own choosing, so that runs of this test beside
# each other do not both reach for the first free number.
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24" bash -c "
    deadline=$deadline
    $(declare -f within stopped)"'
    # The application runs headless if it cannot open the display when it
    # starts: it starts once the display answers.
    within $deadline xwininfo -root >/dev/null 2>&1
    "$0" >"$1/app.log" 2>&1 &
    pid=$!
    # A window left behind by a failed run would make the next one quit at
    # start as a second instance: every way out ends the application.
    trap "kill -9 $pid 2>/dev/null" EXIT
    shown() { xwininfo -root -tree 2>/dev/null | grep "Korvo" >/dev/null; }
    ended_or_shown() { stopped $pid || shown; }
    within $deadline ended_or_shown
    if ! shown && stopped $pid; then
        # The windowed application allows one instance: it hands over to
        # one already running and quits.
        echo "the application died; Korvo processes running now:"
        pgrep -a -x Korvo
        cat "$1/app.log"
        exit 1
    fi
    if ! shown; then
        echo "no Korvo window within $deadline s; the windows:"
        xwininfo -root -tree 2>&1 | head -40
        cat "$1/app.log"
        exit 1
    fi
    kill -TERM $pid
    if ! within $deadline stopped $pid; then echo "still running $deadline s after SIGTERM"; kill -9 $pid; exit 1; fi
    wait $pid; status=$?
    trap - EXIT
    [ $status -eq 0 ] || { echo "exit status $status"; cat "$1/app.log"; exit 1; }
    echo "window opened and closed cleanly"
' "$app" "$work"
