#!/usr/bin/env bash
# A long fuzz campaign: runs each fuzz target on several cores for a number of
# executions or seconds, merges what it found into the minimised corpus kept
# in the repository (tests/fuzz/corpus/NAME) and copies every crash, timeout
# or leak input into tests/fuzz/regressions/NAME. One summary line per target
# goes to standard output and to BUILD/campaign/summary.txt.
#
#   tests/fuzz/campaign.sh [--runs N | --seconds S] [--jobs J] [--fork] [--merge-only] [NAME...]
#
# N executions or S seconds in all for each target (default 2000000 runs),
# shared among J parallel jobs (default: the number of cores). NAME is a
# target without its "korvo_fuzz_" prefix; all nine when none is given.
# --fork runs one campaign whose J workers share a corpus (libFuzzer's fork
# mode) and keeps its coverage over time, in CPU-seconds, in
# BUILD/campaign/NAME/coverage.txt; the time limit is then for the whole run.
# --merge-only skips the fuzzing and merges and counts what an earlier run
# (one stopped early, say) left in BUILD/campaign/NAME.
# The targets come from the clang build in build-fuzz (or $KORVO_FUZZ_BUILD).
# Run it under "nice -n 19" on a machine that also builds.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${KORVO_FUZZ_BUILD:-$root/build-fuzz}"

runs=2000000
seconds=""
jobs="$(nproc)"
mergeOnly=0
fork=0
names=()
while [ $# -gt 0 ]; do
    case "$1" in
    --runs) runs="$2"; seconds=""; shift 2 ;;
    --seconds) seconds="$2"; runs=""; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --fork) fork=1; shift ;;
    --merge-only) mergeOnly=1; shift ;;
    -h | --help) sed -n '2,19p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) names+=("$1"); shift ;;
    esac
done
[ ${#names[@]} -gt 0 ] || names=(state preset sound kit midi panel kitfolder renderoptions mapping)

summary="$build/campaign/summary.txt"
mkdir -p "$build/campaign"
status=0

for name in "${names[@]}"; do
    binary="$build/tests/fuzz/korvo_fuzz_$name"
    [ -x "$binary" ] || { echo "$binary is missing: build korvo_fuzz_$name first" >&2; exit 2; }
    work="$build/campaign/$name"
    kept="$here/corpus/$name"
    regressions="$here/regressions/$name"
    inputs=("$work/corpus" "$kept")
    [ -d "$regressions" ] && inputs+=("$regressions")

    if [ "$mergeOnly" -eq 0 ]; then
        rm -rf "$work"
        mkdir -p "$work/corpus" "$work/artifacts" "$work/logs" "$kept"
        # Each job gets its share of the executions; the time limit holds for each.
        if [ -n "$runs" ]; then
            limit=(-runs=$(((runs + jobs - 1) / jobs)))
        else
            limit=(-max_total_time="$seconds")
        fi
        if [ "$fork" -eq 1 ]; then
            (cd "$work/logs" &&
                KORVO_FUZZ_SEEDS="$work/corpus" "$binary" -fork="$jobs" "${limit[@]}" \
                    -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
                    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/artifacts/" \
                    "${inputs[@]}" >/dev/null 2>"$work/logs/fork.log") || true
        else
            (cd "$work/logs" &&
                KORVO_FUZZ_SEEDS="$work/corpus" "$binary" -jobs="$jobs" -workers="$jobs" "${limit[@]}" \
                    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
                    -artifact_prefix="$work/artifacts/" "${inputs[@]}" >/dev/null 2>&1) || true
        fi
    fi
    [ -d "$work/logs" ] || { echo "$work holds no run" >&2; exit 2; }
    mkdir -p "$kept"

    # Each job's count and time as libFuzzer reports them at its end.
    executions=$( (cat "$work"/logs/fuzz-*.log 2>/dev/null || true) |
        sed -n 's/^stat::number_of_executed_units: *\([0-9]*\)/\1/p' | awk '{s += $1} END {print s + 0}')
    elapsed=$( (cat "$work"/logs/fuzz-*.log 2>/dev/null || true) |
        sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' | awk '$1 > m {m = $1} END {print m + 0}')
    if [ -f "$work/logs/fork.log" ]; then
        # Fork mode's status lines: "#RUNS: cov: C ft: F corp: N ... time: Ts".
        sed -n 's/^#\([0-9]*\): cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).* time: \([0-9]*\)s.*/\1 \2 \3 \4 \5/p' \
            "$work/logs/fork.log" |
            awk -v jobs="$jobs" 'BEGIN {print "# cpu_seconds wall_seconds executions edges features corpus"}
                {print $5 * jobs, $5, $1, $2, $3, $4}' >"$work/coverage.txt"
        executions=$(awk 'END {print $3 + 0}' "$work/coverage.txt")
        elapsed=$(awk 'END {print $2 + 0}' "$work/coverage.txt")
    fi

    # The kept corpus becomes the smallest set that covers everything found.
    merged="$work/merged"
    mkdir -p "$merged"
    env -u KORVO_FUZZ_SEEDS "$binary" -merge=1 -timeout=10 -rss_limit_mb=2048 \
        "$merged" "$kept" "$work/corpus" >"$work/logs/merge.log" 2>&1 || status=1
    if [ -n "$(ls -A "$merged")" ]; then
        rm -rf "$kept"
        mv "$merged" "$kept"
    fi

    finds=0
    for artifact in "$work"/artifacts/*; do
        [ -e "$artifact" ] || continue
        mkdir -p "$regressions"
        cp "$artifact" "$regressions/$(basename "$artifact")"
        finds=$((finds + 1))
    done
    [ "$finds" -eq 0 ] || status=1

    files=$(find "$kept" -type f | wc -l)
    bytes=$(find "$kept" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
    line="$name: $executions executions in ${elapsed} s on $jobs jobs; corpus $files files, $bytes bytes; finds $finds"
    echo "$line" | tee -a "$summary"
done
exit $status
