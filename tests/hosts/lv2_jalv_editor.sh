#!/usr/bin/env bash
# The LV2 editor in a real host's window: jalv.gtk3 under Xvfb and a dummy
# JACK server opens Korvo's editor, which starts the bundle's own view helper
# and draws the panel (a screenshot is kept); the editor opens at 1.6 and
# keeps 1.6 when the host resizes it; the host quits without a crash, and the
# helper goes with it.
# Usage (under xvfb-run): lv2_jalv_editor.sh BUNDLES URI WORK ARTEFACTS
set -uo pipefail
bundles=$1 uri=$2 work=$3 artefacts=$4
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work" "$artefacts"
export LV2_PATH=$bundles HOME=$work
source "$here/jack_session.sh"

helper="$bundles/Korvo.lv2/korvo-webview"
helpers() { pgrep -f "^$helper " || true; }
# Runs "$@" until it succeeds, for at most $1 seconds. Every wait here is for
# an event, with a deadline that only matters when it never comes, however
# slow the build and busy the machine.
waitFor() { local end=$((SECONDS + $1)); shift; until "$@"; do ((SECONDS < end)) || { "$@"; return; }; sleep 0.1; done; }
deadline=120
colours() { import -window root png:- 2>/dev/null | convert png:- -format %k info: 2>/dev/null || echo 0; }
drawn() { [ "$(colours)" -gt 40 ]; }
running() { [ -n "$(helpers)" ]; }
gone() { [ -z "$(helpers)" ]; }

waitFor $deadline eval 'xwininfo -root >/dev/null 2>&1' || { echo "the display did not answer"; exit 1; }
start_jack "$work/jackd.log" --sync --timeout 10000 || exit 1
jalv.gtk3 -n korvo "$uri" </dev/null >"$work/jalv.log" 2>&1 &
jalv_pid=$!
track "$jalv_pid"

# The helper's plug window is the editor's whole area.
editor_size() { xwininfo -root -tree | awk '/"korvo-webview"/ && $0 !~ /10x10/ { split($(NF-1), wh, "[x+]"); print wh[1], wh[2]; exit }'; }
is_16() { awk -v w="$1" -v h="$2" 'BEGIN { r = w / h; exit !(r > 1.59 && r < 1.61) }'; }
# The plug window has left its first 10 x 10 for the editor's area.
sized() { [ -n "$(editor_size)" ]; }

waitFor $deadline running || { echo "no view helper from the bundle"; cat "$work/jalv.log"; exit 1; }
waitFor $deadline drawn || { echo "the editor stayed blank ($(colours) colours)"; exit 1; }
waitFor $deadline sized
import -window root "$artefacts/lv2-editor-jalv.png"
echo "editor drawn: $(colours) colours"

read -r width height <<<"$(editor_size)"
[ -n "${width:-}" ] || { echo "no plug window"; xwininfo -root -tree; exit 1; }
is_16 "$width" "$height" || { echo "the editor opened at $width x $height, not 1.6"; exit 1; }
echo "editor at $width x $height"

# The host's window made taller and narrower: the editor follows at 1.6. The
# size is asked for again until the editor follows: on a busy machine the
# host may still apply the first size its editor asked for after this one,
# which undoes it.
host_window=$(xdotool search --onlyvisible --name '^Korvo$' | sed -n 1p)
host_size() { xwininfo -id "$host_window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
resized() {
    xdotool windowsize "$host_window" 900 800
    read -r w h <<<"$(editor_size)"
    [ "${w:-0}x${h:-0}" != "${width}x${height}" ]
}
waitFor $deadline resized || {
    echo "the editor kept $width x $height when the host resized to $(host_size)"
    exit 1
}
read -r width height <<<"$(editor_size)"
is_16 "$width" "$height" || { echo "resized by the host to $width x $height, not 1.6"; exit 1; }
echo "resized by the host: editor at $width x $height"

# The host quits as asked: the editor goes first, with work still queued for
# it from the panel's closing connections; nothing may crash.
quit_host "$jalv_pid" "$work/jalv.log" || exit 1
waitFor $deadline gone || { echo "the view helper outlived its host"; exit 1; }
echo "the LV2 editor showed the panel in jalv and left nothing behind"
