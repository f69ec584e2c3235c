#!/usr/bin/env bash
# Installs every Debian package that building Korvo and running all of its tests need.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev
  # framework and its Linux back ends
  juce-modules-source libasound2-dev libjack-jackd2-dev ableton-link-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  libgl-dev mesa-common-dev libexpat1-dev
  # the update check's HTTPS requests (the framework's web streams use libcurl,
  # which trusts the system's certificate authorities)
  libcurl4-openssl-dev ca-certificates
  # korvo-render's FLAC files
  libflac-dev
  # panel server and view helper
  libboost1.81-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # real hosts and headless windows for the host tests
  lilv-utils lv2-dev jalv jackd2 ardour xvfb xauth x11-utils sox midicsv iproute2
  # jalv's exit under PipeWire's JACK (a daemon the test starts itself)
  pipewire-jack
  # the view helper embedded under Xvfb: a loopback page server, keys and clicks, screenshots
  python3 xdotool imagemagick
  # the Debian package: dpkg-shlibdeps finds the binaries with file
  file
  # the installed desktop entry, icon and manual page checked as a desktop would read them
  desktop-file-utils libxml2-utils man-db librsvg2-bin
  # the update check's tests: a test certificate and a loopback HTTPS service
  openssl
  # the panel in a real browser (driven by playwright-core, never a downloaded browser)
  chromium psmisc
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # jackd2 asks about real-time priority; answer no without a prompt.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
