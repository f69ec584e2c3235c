#!/usr/bin/env bash
# The product's tests with the framework under ThreadSanitizer, above all the
# threads that run inside the framework: the loop render (its render thread,
# the helper that renders half of the voices a block ahead, the hand-over to
# the message thread), the live processor playing on while a loop renders,
# korvo-render on two threads, and the learned controls' hand-over between
# the message thread and the audio thread. The framework is compiled once more for
# this, in build-tsan/ (or $KORVO_TSAN_BUILD), so continuous integration
# leaves it out; run it by hand (all of the tests unless a filter is given):
#
#   tests/sanitizers/thread_sanitizer.sh [GTEST_FILTER]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${KORVO_TSAN_BUILD:-$root/build-tsan}"
filter="${1:-*}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DKORVO_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
layers=(model text update processor files panel tools app)
cmake --build "$build" --target $(printf 'korvo_%s_tests ' "${layers[@]}") korvo_link_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4"
export KORVO_NO_UPDATE_CHECK=1
status=0
for layer in "${layers[@]}"; do
    "$build/tests/korvo_${layer}_tests" --gtest_filter="$filter" || status=1
done
# Link's timeline shared with a second peer, on the audio thread and others.
"$build/tests/app/korvo_link_tests" --gtest_filter="$filter" || status=1
exit $status
