#!/usr/bin/env bash
# Builds everything from scratch and runs every test: the product's tests in
# build/, then the decoder fuzz tests in a clang build in build-fuzz/.
set -euo pipefail
source "$(dirname "$0")/configure.sh"
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz --target korvo_fuzz_state korvo_fuzz_preset korvo_fuzz_sound korvo_fuzz_kit
ctest --test-dir build-fuzz --output-on-failure

# Both suites passed (set -e stops at the first failure): one closing count.
count() { ctest --test-dir "$1" -N | sed -n 's/^Total Tests: //p'; }
echo "all: $(( $(count build) + $(count build-fuzz) )) passed, 0 failed"
