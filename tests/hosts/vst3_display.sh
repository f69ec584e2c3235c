#!/usr/bin/env bash
# The VST3 test host with Korvo goes on when its X server ends: an Xvfb of
# its own is DISPLAY while the plug-in loads, and the test stops it.
# Usage: vst3_display.sh HOST
set -uo pipefail
host=$1
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 640x480x24 3>"$work/number" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill -9 $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 300; i++)); do
    kill -0 $xvfb 2>/dev/null || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    [ -s "$work/number" ] && xdpyinfo -display ":$(cat "$work/number")" >/dev/null 2>&1 && break
    sleep 0.2
done
export DISPLAY=:$(cat "$work/number") KORVO_TEST_X_SERVER=$xvfb
"$host" --gtest_filter=Vst3Host.GoesOnWhenItsXServerEnds
