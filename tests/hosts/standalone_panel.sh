#!/usr/bin/env bash
# The standalone window shows the panel through the web view helper: the
# window is drawn (not blank), the panel is rebuilt when its web content
# process is killed, three times and no more, the program keeps running, and
# quitting leaves no helper behind.
set -euo pipefail
app=$1 artefacts=$2
work=$(mktemp -d)
export HOME=$work
mkdir -p "$artefacts"
trap 'pkill -9 -P $$ 2>/dev/null || true; rm -rf "$work"' EXIT

# The application runs headless if the display does not answer yet.
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.2; done
"$app" >"$work/app.log" 2>&1 &
pid=$!

# The helper and its web process are children and grandchildren of the app.
web_processes() { pgrep -f WebKitWebProcess | while read -r p; do
    pstree -p "$pid" 2>/dev/null | grep -q "($p)" && echo "$p"; done || true; }
wait_for() { for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.25; done; return 1; }

wait_for 'grep -q "^Korvo panel: " "$work/app.log"' 120 || { echo "no panel address"; cat "$work/app.log"; exit 1; }
wait_for '[ -n "$(web_processes)" ]' 120 || { echo "no web process"; exit 1; }
sleep 3
import -window root "$artefacts/standalone-window.png"
colours=$(convert "$artefacts/standalone-window.png" -format %k info:)
echo "window screenshot: $colours colours"
[ "$colours" -gt 40 ] || { echo "the window looks blank"; exit 1; }

for round in 1 2 3 4; do
    before=$(web_processes)
    kill -9 $before
    if [ "$round" -le 3 ]; then
        wait_for '[ -n "$(web_processes)" ] && [ "$(web_processes)" != "$before" ]' 120 ||
            { echo "the panel was not rebuilt after kill $round"; exit 1; }
        echo "rebuilt after kill $round"
    else
        sleep 5
        [ -z "$(web_processes)" ] || { echo "rebuilt a fourth time"; exit 1; }
        echo "left down after the fourth kill"
    fi
    kill -0 "$pid" || { echo "the program died"; cat "$work/app.log"; exit 1; }
done

kill -TERM "$pid"
wait "$pid" || { echo "exit status $?"; exit 1; }
sleep 1
if pgrep -f korvo-webview | while read -r p; do [ "$(ps -o ppid= -p "$p" | tr -d ' ')" = "$pid" ] && echo x; done | grep -q x; then
    echo "a helper was left behind"; exit 1
fi
echo "panel shown, rebuilt three times, quit cleanly"
