#!/usr/bin/env bash
# The VST3 bundle installed into a temporary prefix, loaded and played by the
# framework's VST3 hosting, as a host finds it in lib/vst3.
# Usage: vst3_installed.sh VST3_HOST PRODUCT_BUILD_DIR
set -euo pipefail
host=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HOME=$work/home cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
KORVO_VST3_BUNDLE=$work/usr/lib/vst3/Korvo.vst3 "$host"
