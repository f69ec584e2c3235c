#!/usr/bin/env bash
# Sourced by run.sh and test.sh: installs what the build needs and configures
# the Release build in build/, with the compiler cache shared between checkouts.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVO_WERROR="${KORVO_WERROR:-OFF}"
