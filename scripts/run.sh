#!/usr/bin/env bash
# Builds Korvo and starts the standalone application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target Korvo_Standalone
exec build/processor/Korvo_artefacts/Release/Standalone/Korvo "$@"
