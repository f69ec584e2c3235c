#!/usr/bin/env bash
# Fails when a C or C++ source of ours is not as clang-format writes it
# (.clang-format); prints where. `scripts/check_format.sh --fix` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v '^tests/fuzz/\(corpus\|regressions\)/')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${sources[@]}"
else
    clang-format --dry-run -Werror "${sources[@]}"
fi
