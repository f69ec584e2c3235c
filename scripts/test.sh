#!/usr/bin/env bash
# Builds everything from scratch and runs every test, the quick checks first;
# the first failure ends the run:
#   1. checks: the C++ formatting, the panel's type check and model tests, and
#      the layers without the framework (model and engine) built and tested
#      in build-free/;
#   2. the product in build/ and its tests;
#   3. a clang build in build-fuzz/: the fuzz tests and the product's tests
#      once more under AddressSanitizer and UndefinedBehaviorSanitizer.
# Warnings are errors here, as in continuous integration.
set -euo pipefail
export KORVO_WERROR=ON
# Nothing started from here asks the real update service.
export KORVO_NO_UPDATE_CHECK=1
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
source "$(dirname "$0")/configure.sh"

stage() { printf '\n== %s (at %d s)\n' "$1" "$SECONDS"; }
logs=build/test-logs
mkdir -p "$logs"

stage "Checks: formatting, the panel's types and model, the model and the engine"
bash scripts/check_format.sh
npm ci --no-audit --no-fund --loglevel=error
npm run --silent typecheck:panel
npm run --silent test:model
cmake -S . -B build-free -G Ninja -DKORVO_FRAMEWORK_FREE=ON -DCMAKE_BUILD_TYPE=Release -DKORVO_WERROR=ON >/dev/null
cmake --build build-free
ctest --test-dir build-free --output-on-failure --parallel 2 | tee "$logs/free.txt"

stage "The product"
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600 --parallel 2 | tee "$logs/product.txt"

stage "Under the sanitizers"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVO_PRODUCT_DIR="$PWD/build/Korvo_artefacts/Release" >/dev/null
# The plug-ins are not built there: they are loaded by hosts, which do not
# carry the sanitizers' runtime.
fuzz_targets=(korvo_fuzz_state korvo_fuzz_preset korvo_fuzz_sound korvo_fuzz_kit korvo_fuzz_midi korvo_fuzz_panel
    korvo_fuzz_kitfolder korvo_fuzz_renderoptions korvo_fuzz_mapping korvo_vst3_host korvo_vst3_window_host
    korvo_panel_server_tests Korvo_Standalone)
for layer in model engine text update processor files panel tools app; do
    fuzz_targets+=("korvo_${layer}_tests")
done
fuzz_targets+=(korvo_link_tests)
cmake --build build-fuzz --target "${fuzz_targets[@]}"
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-fuzz --output-on-failure --timeout 900 --parallel 2 |
    tee "$logs/fuzz.txt"

# One closing count from what ctest reported it ran ("100% tests passed, 0
# tests failed out of M"; a skipped test counts as run).
total=0
for log in free product fuzz; do
    total=$((total + $(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$logs/$log.txt" | tail -1)))
done
stage "Done"
echo "all: ${total} tests ran, none failed"
