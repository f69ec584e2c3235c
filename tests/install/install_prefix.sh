#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, as a system install and as a
# per-user one: every file where it belongs, and the installed programs and
# plug-ins run from there (korvo-render, the application headless and in a
# window with its view helper, the LV2 bundle in lilv's tools).
# Usage: install_prefix.sh BUILD_DIR LV2_URI
set -uo pipefail
build=$1
uri=$2
work=$(mktemp -d)
trap 'pkill -9 -f "$work/" 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The files an install puts down, relative to the prefix; LV2 and VST3 are
# where the bundles go.
expect_files() {
  local prefix=$1 lv2=$2 vst3=$3
  for f in bin/Korvo bin/korvo-render libexec/korvo/korvo-webview \
           "$lv2/Korvo.lv2/libKorvo.so" "$lv2/Korvo.lv2/korvo-webview" \
           "$vst3/Korvo.vst3/Contents/x86_64-linux/Korvo.so" "$vst3/Korvo.vst3/Contents/x86_64-linux/korvo-webview"; do
    [ -x "$prefix/$f" ] || fail "$prefix/$f missing or not executable"
  done
  for f in "$lv2/Korvo.lv2/manifest.ttl" "$lv2/Korvo.lv2/dsp.ttl" share/applications/com.haldenworks.korvo.desktop \
           share/icons/hicolor/scalable/apps/korvo.svg share/man/man1/korvo-render.1 share/doc/korvo/copyright; do
    [ -f "$prefix/$f" ] || fail "$prefix/$f missing"
  done
}

# A system install: /tmp is not inside the home folder.
system=$work/usr
cmake --install "$build" --prefix "$system" >"$work/install.log" 2>&1 || { fail "cmake --install"; cat "$work/install.log"; }
expect_files "$system" lib/lv2 lib/vst3
[ ! -e "$HOME/.lv2" ] && [ ! -e "$HOME/.vst3" ] || fail "a system install wrote into the home folder"

# The desktop entry, the icon and the manual page are well-formed.
desktop-file-validate "$system/share/applications/com.haldenworks.korvo.desktop" || fail "desktop entry"
xmllint --noout "$system/share/icons/hicolor/scalable/apps/korvo.svg" || fail "icon is not well-formed XML"
rsvg-convert -w 48 -h 48 "$system/share/icons/hicolor/scalable/apps/korvo.svg" -o "$work/icon.png" &&
  [ "$(identify -format '%k' "$work/icon.png")" -gt 8 ] || fail "icon does not draw"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -Tutf8 "$system/share/man/man1/korvo-render.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "manual page warnings: $warnings"

# The installed programs run from the prefix.
[ "$("$system/bin/korvo-render" --version)" = "korvo-render 1.4.7" ] || fail "installed korvo-render --version"
[ "$("$system/bin/Korvo" --version 2>/dev/null)" = "Korvo 1.4.7" ] || fail "installed Korvo --version"
"$system/bin/korvo-render" --default-sound --lane bd:1111 --out "$work/loop.wav" >/dev/null 2>&1 &&
  [ "$(soxi -s "$work/loop.wav")" = 88200 ] || fail "installed korvo-render did not write a loop"

# The LV2 bundle as hosts find it.
LV2_PATH=$system/lib/lv2 lv2ls | grep -xF "$uri" >/dev/null || fail "lv2ls does not list $uri under the installed lib/lv2"
described=$(LV2_PATH=$system/lib/lv2 lv2info "$uri" 2>&1)
grep -q "Name: *Korvo" <<<"$described" || fail "lv2info on the installed bundle: $described"

# Headless from the prefix: the panel's address, and a clean quit.
env -u DISPLAY "$system/bin/Korvo" --headless >"$work/headless.log" 2>&1 &
pid=$!
# Waits for the panel's address, for at most 120 s: only a program that never prints it takes that long.
for _ in $(seq 600); do grep -qs '^Korvo panel: http://127.0.0.1:' "$work/headless.log" && break; sleep 0.2; done
grep -q '^Korvo panel: http://127.0.0.1:' "$work/headless.log" || fail "installed Korvo --headless: no panel address"
kill -TERM $pid
wait $pid || fail "installed Korvo --headless exit status $?"

# In a window, the installed application finds its view helper in libexec.
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24" bash -c '
    for _ in $(seq 300); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.2; done
    "$0/bin/Korvo" >"$1/window.log" 2>&1 &
    pid=$!
    trap "kill -9 $pid 2>/dev/null" EXIT
    for _ in $(seq 600); do pgrep -f "^$0/libexec/korvo/korvo-webview" >/dev/null && break; sleep 0.2; done
    pgrep -f "^$0/libexec/korvo/korvo-webview" >/dev/null || { echo "no view helper from $0/libexec"; cat "$1/window.log"; exit 1; }
    kill -TERM $pid
    wait $pid
' "$system" "$work" || fail "the installed application in a window"

# A per-user install: the prefix inside the home folder puts the bundles
# where hosts look for a user's plug-ins.
user=$HOME/.local
cmake --install "$build" --prefix "$user" >"$work/install-user.log" 2>&1 || { fail "per-user cmake --install"; cat "$work/install-user.log"; }
expect_files "$user" ../.lv2 ../.vst3
[ ! -e "$user/lib/lv2" ] && [ ! -e "$user/lib/vst3" ] || fail "a per-user install put bundles under the prefix"
LV2_PATH=$HOME/.lv2 lv2ls | grep -xF "$uri" >/dev/null || fail "lv2ls does not list $uri in ~/.lv2"

[ "$failures" -eq 0 ] && echo "installed and ran from a system and a per-user prefix"
[ "$failures" -eq 0 ]
