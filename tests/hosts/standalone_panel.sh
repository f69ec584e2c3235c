#!/usr/bin/env bash
# The standalone window shows the panel through the web view helper: the
# window is drawn (not blank), the panel is rebuilt when its web content
# process is killed, three times and no more, after which the helper ends
# and the window says that the panel stopped; the program keeps running, and quitting leaves no
# helper behind. A copy of the program without its helper says in its window
# that the helper is missing and where it looked.
set -euo pipefail
app=$1 artefacts=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
export HOME=$work
mkdir -p "$artefacts"
trap 'pkill -9 -P $$ 2>/dev/null || true; rm -rf "$work"' EXIT

# Every wait is for an event, checked four times a second; the deadline only
# matters when the event never comes, however slow the build and busy the
# machine.
deadline=120
# Evaluates $1 until it holds, for at most $2 seconds.
wait_for() { local end=$((SECONDS + $2)); until eval "$1"; do ((SECONDS < end)) || return 1; sleep 0.25; done; }

# The application runs headless if the display does not answer yet.
wait_for 'xwininfo -root >/dev/null 2>&1' $deadline || { echo "the display did not answer"; exit 1; }
"$app" >"$work/app.log" 2>&1 &
pid=$!

# The helper and its web process are children and grandchildren of the app.
web_processes() { pgrep -f WebKitWebProcess | while read -r p; do
    pstree -p "$pid" 2>/dev/null | grep "($p)" >/dev/null && echo "$p"; done || true; }
helpers() { pgrep -f korvo-webview | while read -r p; do
    [ "$(ps -o ppid= -p "$p" | tr -d ' ')" = "$pid" ] && echo "$p"; done || true; }
# The window's screenshot, kept, shows the panel: more than a few colours.
drawn() {
    import -window root "$artefacts/standalone-window.png" 2>/dev/null &&
        colours=$(convert "$artefacts/standalone-window.png" -format %k info:) && [ "$colours" -gt 40 ]
}
# Pixels of the program's window (with the helper's window in it) brighter
# than mid-grey: words on the dark background, none in a blank window.
bright() {
    local window
    window=$(xdotool search --name '^Korvo$' 2>/dev/null | sed -n 1p)
    [ -n "$window" ] || { echo 0; return; }
    import -window "$window" "$artefacts/$1" 2>/dev/null &&
        convert "$artefacts/$1" -colorspace Gray -threshold 50% -format '%[fx:round(mean*w*h)]' info: 2>/dev/null ||
        echo 0
}
says_something() { [ "$(bright "$1")" -gt 2000 ]; }

# One call on the panel's socket, answered from the program's message thread:
# whatever the program had been told before it was asked, it has dealt with.
answered() {
    node --input-type=module -e '
        const { connect } = await import(process.argv[1]);
        const page = await connect(process.argv[2]);
        await page.call("getState");
        await page.close();' "$here/../panel/e2e/korvoClient.mjs" "$url"
}

wait_for 'grep -q "^Korvo panel: " "$work/app.log"' $deadline || { echo "no panel address"; cat "$work/app.log"; exit 1; }
url=$(sed -n 's/^Korvo panel: //p' "$work/app.log" | sed -n 1p)
wait_for '[ -n "$(web_processes)" ]' $deadline || { echo "no web process"; exit 1; }
colours=0
wait_for drawn $deadline || { echo "the window looks blank ($colours colours)"; exit 1; }
echo "window screenshot: $colours colours"

for round in 1 2 3 4; do
    before=$(web_processes)
    kill -9 $before
    if [ "$round" -le 3 ]; then
        wait_for '[ -n "$(web_processes)" ] && [ "$(web_processes)" != "$before" ]' $deadline ||
            { echo "the panel was not rebuilt after kill $round"; exit 1; }
        echo "rebuilt after kill $round"
    else
        # The helper has seen its web process end once it has reaped it, and
        # reports the end to the program as it does; a call the program
        # answers after that comes after the report on its message thread.
        reaped() { local p; for p in $before; do [ -e "/proc/$p" ] && return 1; done; return 0; }
        wait_for reaped $deadline || { echo "the killed web process stayed"; exit 1; }
        answered || { echo "the program did not answer on its panel socket"; cat "$work/app.log"; exit 1; }
        [ -z "$(web_processes)" ] || { echo "rebuilt a fourth time"; exit 1; }
        # The panel is given up: its helper ends, and none takes its place.
        wait_for '[ -z "$(helpers)" ]' $deadline || { echo "a helper is still there after the fourth kill"; exit 1; }
        wait_for 'says_something standalone-panel-stopped.png' $deadline ||
            { echo "the window stayed blank after the panel stopped ($(bright standalone-panel-stopped.png) bright pixels)"; exit 1; }
        echo "left down after the fourth kill; the window says so ($(bright standalone-panel-stopped.png) bright pixels)"
    fi
    kill -0 "$pid" || { echo "the program died"; cat "$work/app.log"; exit 1; }
done

# The helpers there when the program quits all end with it.
left=$(helpers)
kill -TERM "$pid"
wait "$pid" || { echo "exit status $?"; exit 1; }
# (An ended helper whose parent is gone may wait as a zombie for its reaper.)
ended() { local p state; for p in $left; do
    state=$(awk '/^State:/ { print $2 }' "/proc/$p/status" 2>/dev/null) || true
    [ -z "$state" ] || [ "$state" = Z ] || return 1; done; }
wait_for ended $deadline || { echo "a helper was left behind"; exit 1; }
echo "panel shown, rebuilt three times, quit cleanly"

# The program alone, with no helper beside it or in a libexec folder.
mkdir -p "$work/alone/bin"
cp "$app" "$work/alone/bin/Korvo"
"$work/alone/bin/Korvo" >"$work/alone.log" 2>&1 &
pid=$!
wait_for 'says_something standalone-no-helper.png' $deadline ||
    { echo "the window without a helper does not say why ($(bright standalone-no-helper.png) bright pixels)"; cat "$work/alone.log"; exit 1; }
echo "without its helper the window says so ($(bright standalone-no-helper.png) bright pixels)"
kill -TERM "$pid"
wait "$pid" || { echo "exit status $? without the helper"; exit 1; }
