#!/usr/bin/env bash
# The Debian package as a user gets it: built with CPack, its dependencies
# taken from what the binaries link, installed with dpkg, the installed
# programs and plug-ins run, then removed again without a trace. It installs
# into /usr, so it runs only as root on a machine of its own, and never over a
# Korvo package that was there before (77: skipped).
# Usage: debian_package.sh BUILD_DIR LV2_URI
set -uo pipefail
build=$1
uri=$2
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: installing a package needs root"; exit 77; fi
if dpkg-query -W -f='${Status}' korvo 2>/dev/null | grep 'install ok installed' >/dev/null; then
  echo "SKIP: a korvo package is installed already; it is left alone"
  exit 77
fi
work=$(mktemp -d)
installed=0
cleanup() {
  [ "$installed" -eq 1 ] && dpkg -r korvo >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home
mkdir -p "$HOME"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/korvo_1.4.7_*.deb 2>/dev/null | sed -n 1p)
[ -n "$deb" ] || { echo "no package written"; cat "$work/cpack.log"; exit 1; }

# Dependencies come from the binaries: the C library, the view helper's
# WebKitGTK and the audio back ends at least.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libwebkit2gtk-4.1-0 libgtk-3-0 libasound2 libcurl4; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "1.4.7" ] || fail "version $(dpkg-deb -f "$deb" Version)"
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/korvo/copyright)
grep -q "GPL-3" <<<"$copyright" || fail "no copyright file naming GPL-3 in /usr/share/doc/korvo"

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { fail "dpkg -i"; cat "$work/dpkg.log"; }
installed=1
[ "$(/usr/bin/korvo-render --version)" = "korvo-render 1.4.7" ] || fail "installed korvo-render --version"
/usr/bin/korvo-render --default-sound --lane bd:1111 --out "$work/loop.wav" >/dev/null 2>&1 &&
  [ "$(soxi -s "$work/loop.wav")" = 88200 ] || fail "installed korvo-render did not write a loop"
described=$(lv2info "$uri" 2>&1)
grep -q "Bundle: *file:///usr/lib/lv2/Korvo.lv2/" <<<"$described" || fail "lv2info does not find the installed bundle: $described"
[ -x /usr/lib/vst3/Korvo.vst3/Contents/x86_64-linux/Korvo.so ] || fail "no VST3 bundle in /usr/lib/vst3"
env -u DISPLAY /usr/bin/Korvo --headless >"$work/headless.log" 2>&1 &
pid=$!
# Waits for the panel's address, for at most 120 s: only a program that never prints it takes that long.
for _ in $(seq 600); do grep -qs '^Korvo panel: http://127.0.0.1:' "$work/headless.log" && break; sleep 0.2; done
grep -q '^Korvo panel: http://127.0.0.1:' "$work/headless.log" || fail "installed Korvo --headless: no panel address"
kill -TERM $pid
wait $pid || fail "installed Korvo --headless exit status $?"

dpkg -r korvo >"$work/dpkg.log" 2>&1 || { fail "dpkg -r"; cat "$work/dpkg.log"; }
installed=0
for f in /usr/bin/Korvo /usr/bin/korvo-render /usr/libexec/korvo /usr/lib/lv2/Korvo.lv2 /usr/lib/vst3/Korvo.vst3; do
  [ ! -e "$f" ] || fail "$f left after removing the package"
done

[ "$failures" -eq 0 ] && echo "package built, installed, ran and removed: Depends: $depends"
[ "$failures" -eq 0 ]
