#!/usr/bin/env bash
# Builds everything from scratch and runs every test: the product's tests in
# build/, then in a clang build in build-fuzz/ the fuzz tests and the
# product's tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
# Warnings are errors here, as in continuous integration.
set -euo pipefail
export KORVO_WERROR=ON
# Nothing started from here asks the real update service.
export KORVO_NO_UPDATE_CHECK=1
source "$(dirname "$0")/configure.sh"
cmake --build build

logs=build/test-logs
mkdir -p "$logs"
status=0
ctest --test-dir build --output-on-failure --timeout 600 | tee "$logs/product.txt" || status=1

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVO_PRODUCT_DIR="$PWD/build/Korvo_artefacts/Release"
# The plug-ins are not built there: they are loaded by hosts, which do not
# carry the sanitizers' runtime.
cmake --build build-fuzz --target korvo_fuzz_state korvo_fuzz_preset korvo_fuzz_sound korvo_fuzz_kit \
    korvo_fuzz_midi korvo_fuzz_panel korvo_fuzz_kitfolder korvo_fuzz_renderoptions korvo_vst3_host \
    korvo_engine_tests korvo_tests korvo_panel_scramble_tests korvo_panel_server_tests Korvo_Standalone
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-fuzz --output-on-failure --timeout 900 | tee "$logs/fuzz.txt" || status=1

# One closing count from what ctest reported it ran ("N tests failed out of M").
ran() { sed -n 's/.* tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$1" | tail -1; }
read -r failed_a total_a < <(ran "$logs/product.txt")
read -r failed_b total_b < <(ran "$logs/fuzz.txt")
failed=$((failed_a + failed_b))
total=$((total_a + total_b))
echo "all: $((total - failed)) passed, ${failed} failed"
[ "$failed" -eq 0 ] && [ "$status" -eq 0 ]
