#!/usr/bin/env bash
# Builds Korvo and starts the standalone application.
set -euo pipefail
source "$(dirname "$0")/configure.sh"
cmake --build build --target Korvo_Standalone
exec build/Korvo_artefacts/Release/Standalone/Korvo "$@"
