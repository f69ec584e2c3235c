#!/usr/bin/env bash
# korvo-webview for real, under Xvfb (run it with xvfb-run -a): a page served
# on loopback, shown in the helper's plug and embedded over XEmbed by a
# GtkSocket window. It draws, keeps to its origin, saves what the page makes
# where the save dialog says, opens the file dialog for the page's file input,
# takes and gives back the keyboard, reports a failed load and its web process
# ending and loads again, and ends with standard input, on "quit", on SIGTERM
# and with its parent, leaving none of the web engine's processes behind.
#
#     xvfb-run -a -s "-screen 0 1024x768x24" bash webview.sh KORVO_WEBVIEW EMBEDDER
#
# KORVO_WEBVIEW_SCREENSHOT=FILE keeps the screenshot of the embedded page;
# KORVO_WEBVIEW_KEEP=1 keeps the work folder with the logs.
set -euo pipefail
helper=$1
embedder=$2
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run -a"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    [ -n "${KORVO_WEBVIEW_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
# A time limit's SIGTERM cleans up too.
trap 'exit 1' TERM INT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/site" "$work/elsewhere"
chmod 700 "$XDG_RUNTIME_DIR"
# The file dialog's settings stay in memory: there is no session bus here.
export GSETTINGS_BACKEND=memory
# A text cursor that does not blink: the embedder's text field changes on
# screen only when what it holds does.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-cursor-blink = false\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"

fail() {
    echo "FAIL: $*"
    for log in "$work"/*.out "$work"/*.err "$work"/*.log; do
        [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
    exit 1
}

# waitFor SECONDS COMMAND...: until the command succeeds, at most that long.
# Every wait here is for an event; the bound only matters when the event never
# comes, however slow the build and busy the machine.
deadline=60
waitFor() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}

has() { grep -q -- "$2" "$1" 2>/dev/null; }
count() { grep -c -- "$2" "$1" 2>/dev/null || true; }
# Ended: no such process, or one that waits for a parent to reap it (an
# orphan's new parent need not).
gone() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0
    [[ $state == Z* ]]
}

# The web engine's processes that a helper started.
webProcesses() { pgrep -P "$1" -f '/WebKit[A-Za-z]*Process' || true; }
allGone() {
    local pid
    for pid in "$@"; do gone "$pid" || return 1; done
}

# What the embedder's text field (above the socket) shows, as a checksum of
# its pixels.
textField() {
    import -window root "$work/field.png"
    convert "$work/field.png" -crop 640x28+0+0 +repage -format '%#' info:
}
fieldChangedFrom() { [ "$(textField)" != "$1" ]; }

# The colour at X,Y of a screenshot of the whole screen, as "R,G,B".
pixel() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -format '%[fx:int(255*p{'"$1,$2"'}.r)],%[fx:int(255*p{'"$1,$2"'}.g)],%[fx:int(255*p{'"$1,$2"'}.b)]' info:
}
pixelIs() { [ "$(pixel "$1" "$2")" = "$3" ]; }

# Two loopback servers: the panel's origin and another one, which the page
# tries to reach and whose log must stay empty.
# serve NAME: serves $work/NAME; portOf NAME: its port, once it listens.
serve() {
    python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/$1" >"$work/$1.log" 2>&1 &
    pids+=("$!")
}
portOf() {
    waitFor $deadline has "$work/$1.log" 'port [0-9]' || fail "the $1 server did not start"
    sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/$1.log" | sed -n 1p
}
serve site
serve elsewhere
port=$(portOf site)
otherPort=$(portOf elsewhere)
if [ -z "$port" ] || [ -z "$otherPort" ]; then fail "the page servers did not start"; fi
: >"$work/elsewhere/index.html"

# The page: the top half in its own colour, the bottom half bare (the view's
# background shows there); the key k turns the top half orange, j back. It
# runs the steps that the test writes into step.txt.
page=20,200,90
background=200,40,160
keyed=230,120,20
cat >"$work/site/index.html" <<EOF
<!doctype html>
<html><head><meta charset="utf-8"><title>panel</title></head>
<body style="margin:0">
<div id="top" style="height:50vh;background:rgb($page)"></div>
<script>
const elsewhere = "http://127.0.0.1:$otherPort";
document.addEventListener("keydown", (event) => {
  const top = document.getElementById("top");
  if (event.key === "k") top.style.background = "rgb($keyed)";
  if (event.key === "j") top.style.background = "rgb($page)";
});
const steps = {
  leave() {
    window.open(elsewhere + "/window", "_blank");
    const frame = document.createElement("iframe");
    frame.src = elsewhere + "/frame";
    document.body.append(frame);
    const link = document.createElement("a");
    link.href = elsewhere + "/link";
    document.body.append(link);
    link.click();
    setTimeout(() => { location.href = elsewhere + "/away"; }, 200);
  },
  save() {
    const url = URL.createObjectURL(new Blob(["made by the page\n"], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = "korvo-test.txt";
    document.body.append(link);
    link.click();
    link.remove();
  },
  open() {
    // Over the whole view, invisible: a click anywhere opens the picker.
    const input = document.createElement("input");
    input.type = "file";
    input.style.cssText = "position:fixed;inset:0;width:100%;height:100%;opacity:0";
    input.addEventListener("change", async () => {
      const text = (await input.files[0].text()).trim();
      input.remove();
      fetch("/chosen/" + encodeURIComponent(text));
    });
    document.body.append(input);
    fetch("/picker");
  },
};
let done = "";
setInterval(async () => {
  try {
    const step = (await (await fetch("/step.txt", { cache: "no-store" })).text()).trim();
    if (step !== done && steps[step.split(" ")[1]]) { done = step; steps[step.split(" ")[1]](); }
  } catch {}
}, 150);
</script>
</body></html>
EOF
step() { echo "$1" >"$work/site/step.txt"; }
stepDone() { rm -f "$work/site/step.txt"; }
url="http://127.0.0.1:$port/index.html"

# Addresses off loopback, other schemes and bad colours are refused.
for bad in "--url http://localhost:$port/" "--url https://127.0.0.1:$port/" "--url file:///etc/passwd" \
    "--url http://127.0.0.1.example.com:$port/" "--url http://user@127.0.0.1:$port/" "--url" \
    "--url $url --background 256,0,0" "--url $url --background 1,2" "--background 1,2,3"; do
    # shellcheck disable=SC2086
    if "$helper" $bad >/dev/null 2>"$work/refused.err" </dev/null; then status=0; else status=$?; fi
    [ "$status" -eq 2 ] || fail "\"$bad\" gave exit status $status instead of 2"
    [ -s "$work/refused.err" ] || fail "\"$bad\" was refused without a message"
done
echo "refuses other addresses and bad arguments"

# The helper, its standard input a pipe that the test holds open.
mkfifo "$work/helper.in"
"$helper" --url "$url" --background "$background" <"$work/helper.in" >"$work/helper.out" 2>"$work/helper.err" &
helper_pid=$!
pids+=("$helper_pid")
exec 3>"$work/helper.in"
send() { echo "$1" >&3; }

waitFor $deadline has "$work/helper.out" '^plug [0-9][0-9]*$' || fail "no plug window reported"
plug=$(sed -n 's/^plug \([0-9]*\)$/\1/p' "$work/helper.out")
xwininfo -id "$plug" >/dev/null 2>&1 || fail "plug window $plug does not exist"
echo "plug window $plug"

start=$SECONDS
"$embedder" "$plug" 640 400 >"$work/embedder.out" 2>"$work/embedder.err" 3>&- &
embedder_pid=$!
pids+=("$embedder_pid")
waitFor $deadline has "$work/embedder.out" '^embedded$' || fail "the socket did not embed the plug"
waitFor $deadline has "$work/helper.out" '^loaded$' || fail "the page did not load"
echo "embedded; loaded in about $((SECONDS - start)) s"
xwininfo -tree -id "$plug" | grep 'Parent window id: .*(the root window)' >/dev/null && fail "the plug is not inside the socket"

# The embedder's window is at 0,0 with the text field (about 30 px) above the
# socket: the page's colour in the top half, the view's background below.
waitFor $deadline pixelIs 320 100 "$page" || fail "page colour not shown at 320,100: $(pixel 320 100)"
pixelIs 320 380 "$background" || fail "background colour not shown at 320,380: $(pixel 320 380)"
cp "$work/screen.png" "${KORVO_WEBVIEW_SCREENSHOT:-/dev/null}" 2>/dev/null || true
echo "page and background drawn in the embedder's window"

# Keys typed while the embedder's text field has the focus stay there; after
# "focus 1" they reach the page; after "focus 0" the embedder has them again.
# Each key the page must not see is shown in the text field first: by then
# it has gone where it was going.
xdotool mousemove 1000 700
xdotool search --name '^korvo-webview-embedder$' windowfocus --sync >/dev/null 2>&1 || true
field=$(textField)
xdotool type k
waitFor $deadline fieldChangedFrom "$field" || fail "the text field did not show the key typed"
pixelIs 320 100 "$page" || fail "the page saw keys before it was given the focus"
send "focus 1"
plugFocused() { [ "$(xdotool getwindowfocus)" = "$plug" ]; }
waitFor $deadline plugFocused || fail "focus 1 did not give the plug the keyboard focus"
xdotool type k
waitFor $deadline pixelIs 320 100 "$keyed" || fail "the page did not get the keys after focus 1: $(pixel 320 100)"
send "focus 0"
waitFor $deadline eval '! plugFocused' || fail "focus 0 left the keyboard focus in the plug"
field=$(textField)
xdotool type j
waitFor $deadline fieldChangedFrom "$field" || fail "the text field did not show the key typed after focus 0"
pixelIs 320 100 "$keyed" || fail "the page still saw keys after focus 0"
echo "focus 1 takes the keyboard focus, focus 0 gives it back"

# Leaving the origin: no window, frame, link or navigation reaches the other
# server, and the panel stays.
# The page's last try is a navigation of its own: once the view has refused
# it, every earlier try has been dealt with too.
step "1 leave"
left() { has "$work/helper.err" "does not leave for http://127.0.0.1:$otherPort/away" || has "$work/elsewhere.log" 'GET /'; }
waitFor $deadline left || fail "the page did not try to leave"
stepDone
has "$work/elsewhere.log" 'GET /' && fail "the view reached another origin: $(grep 'GET /' "$work/elsewhere.log")"
[ "$(count "$work/helper.out" '^loaded$')" -eq 1 ] || fail "the view loaded another page"
echo "the view stays on the panel's origin"

# A file the page makes is saved where the save dialog says (its default:
# the page's name in the home folder, as there is no download folder here).
step "2 save"
waitFor $deadline xdotool search --onlyvisible --name '^Save File$' >/dev/null 2>&1 || fail "no save dialog"
stepDone
dialog=$(xdotool search --onlyvisible --name '^Save File$' | sed -n 1p)
xdotool windowfocus --sync "$dialog" key Return
waitFor $deadline test -s "$HOME/korvo-test.txt" || fail "the file was not saved"
[ "$(cat "$HOME/korvo-test.txt")" = "made by the page" ] || fail "saved file holds: $(cat "$HOME/korvo-test.txt")"
echo "the page's file saved through the save dialog"

# <input type=file> opens the file dialog, and the page reads the file chosen.
echo "chosen by the user" >"$work/chosen.txt"
step "3 open"
waitFor $deadline has "$work/site.log" 'GET /picker' || fail "the page did not offer a file input"
stepDone
xdotool mousemove 320 300 click 1
waitFor $deadline xdotool search --onlyvisible --name '^Select File$' >/dev/null 2>&1 || fail "no file dialog"
dialog=$(xdotool search --onlyvisible --name '^Select File$' | sed -n 1p)
xdotool windowfocus --sync "$dialog" key ctrl+l
xdotool type --delay 20 "$work/chosen.txt"
# The location field completes as it is typed: Return once it has settled.
sleep 0.5
xdotool key Return
waitFor $deadline has "$work/site.log" 'GET /chosen/chosen%20by%20the%20user' || fail "the page did not read the chosen file"
echo "the page's file input opens the file dialog and reads the file chosen"

# The web content process ends: reported; "reload" brings the page back.
web=$(pgrep -P "$helper_pid" -f '/WebKitWebProcess' || true)
[ -n "$web" ] || fail "no web process found under the helper"
# shellcheck disable=SC2086
kill -9 $web
waitFor $deadline has "$work/helper.out" '^web process ended$' || fail "the web process ending was not reported"
send reload
loadedAgain() { [ "$(count "$work/helper.out" '^loaded$')" -ge 2 ]; }
waitFor $deadline loadedAgain || fail "no load after reload"
waitFor $deadline pixelIs 320 100 "$page" || fail "page not shown again after reload: $(pixel 320 100)"
echo "web process ending reported, reload shows the page again"

# The end of standard input ends the helper at once, with its web processes;
# the embedder sees the plug go.
engine=$(webProcesses "$helper_pid")
[ -n "$engine" ] || fail "no web engine processes under the helper"
exec 3>&-
waitFor $deadline gone "$helper_pid" || fail "still running $deadline s after standard input closed"
wait "$helper_pid" || fail "exit status $? after standard input closed"
# shellcheck disable=SC2086
allGone $engine || fail "web engine processes left behind: $(ps -o pid=,args= -p "$(echo $engine | tr ' ' ,)")"
waitFor $deadline has "$work/embedder.out" '^plug removed$' || fail "the embedder did not see the plug go"
echo "standard input closed: helper and web engine processes gone"

# "quit" ends it too.
mkfifo "$work/quit.in"
"$helper" --url "$url" <"$work/quit.in" >"$work/quit.out" 2>"$work/quit.err" &
quit_pid=$!
pids+=("$quit_pid")
exec 4>"$work/quit.in"
waitFor $deadline has "$work/quit.out" '^loaded$' || fail "second helper did not load"
engine=$(webProcesses "$quit_pid")
echo quit >&4
waitFor $deadline gone "$quit_pid" || fail "still running $deadline s after quit"
wait "$quit_pid" || fail "exit status $? after quit"
# shellcheck disable=SC2086
allGone $engine || fail "web engine processes left behind after quit"
exec 4>&-
echo "quit: helper and web engine processes gone"

# Nothing listening at the address: the failure is reported.
closedPort=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkfifo "$work/failed.in"
exec 4<>"$work/failed.in"
"$helper" --url "http://127.0.0.1:$closedPort/" <"$work/failed.in" >"$work/failed.out" 2>"$work/failed.err" 4>&- &
failed_pid=$!
pids+=("$failed_pid")
waitFor $deadline has "$work/failed.out" '^load failed .' || fail "no load failure reported"
has "$work/failed.out" '^loaded$' && fail "a failed load was reported as loaded"
echo "load failure reported: $(sed -n 's/^load failed //p' "$work/failed.out")"

# SIGTERM ends it through its ordinary quit, with its input still open.
engine=$(webProcesses "$failed_pid")
kill -TERM "$failed_pid"
waitFor $deadline gone "$failed_pid" || fail "still running $deadline s after SIGTERM"
wait "$failed_pid" || fail "exit status $? after SIGTERM"
# shellcheck disable=SC2086
allGone $engine || fail "web engine processes left behind after SIGTERM"
exec 4>&-
echo "SIGTERM: helper and web engine processes gone"

# Its parent killed outright, the helper ends by itself, although its
# standard input stays open.
mkfifo "$work/orphan.in"
exec 5<>"$work/orphan.in"
bash -c '"$1" --url "$2" <"$3" >"$4" 2>"$5" & echo $! >"$6"; wait' parent "$helper" "$url" \
    "$work/orphan.in" "$work/orphan.out" "$work/orphan.err" "$work/orphan.pid" &
parent_pid=$!
pids+=("$parent_pid")
disown "$parent_pid"
waitFor $deadline has "$work/orphan.out" '^loaded$' || fail "third helper did not load"
orphan_pid=$(cat "$work/orphan.pid")
pids+=("$orphan_pid")
engine=$(webProcesses "$orphan_pid")
[ -n "$engine" ] || fail "no web engine processes under the third helper"
kill -9 "$parent_pid"
waitFor $deadline gone "$orphan_pid" || fail "still running $deadline s after its parent was killed"
# shellcheck disable=SC2086
allGone $engine || fail "web engine processes left behind after the parent was killed"
exec 5>&-
echo "parent killed: helper and web engine processes gone"

echo "all webview checks passed"
