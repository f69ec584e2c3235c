#!/usr/bin/env bash
# korvo-render's batches against renders one by one: the busy groove
# (bench/busy-groove.korvopreset) with every factory kit at 90, 120 and 140 BPM,
# 4 bars each, as
#   one by one   one korvo-render process per loop, the mix alone (as a script
#                had to do before batches), two threads each
#   batch        one process, --kit all --bpm 90,120,140, the mixes
#   + stems      the same with every loop's stems beside its mix
#   + stems, 1 job   the same, rendering one loop at a time
# Prints the median wall and CPU time of each, with the load average before
# and after, since other work on the machine stretches the wall times.
#
# Usage: bench/render_batch.sh [KORVO_RENDER] [RUNS]
#   KORVO_RENDER  the tool (default build/tools/korvo-render)
#   RUNS          runs of each (default 3)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
tool="${1:-$here/../build/tools/korvo-render}"
runs="${2:-3}"
preset="$here/busy-groove.korvopreset"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ ! -x "$tool" ]; then
  echo "no korvo-render at $tool (build it first)" >&2
  exit 1
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mapfile -t kits < <("$tool" --default-sound --out x.wav --kit "?" 2>&1 | grep -o '"[^"]*"' | tr -d '"' | grep -v '^?$')
tempos=(90 120 140)

one_by_one() {
  for kit in "${kits[@]}"; do
    for bpm in "${tempos[@]}"; do
      "$tool" --preset "$preset" --bars 4 --kit "$kit" --bpm "$bpm" --threads 2 --out "$work/out/$kit $bpm.wav" >/dev/null
    done
  done
}
batch() { "$tool" --preset "$preset" --bars 4 --kit all --bpm 90,120,140 --out-dir "$work/out" "$@" >/dev/null; }

measure() {
  local name="$1"
  shift
  : >"$work/times"
  for ((run = 0; run < runs; ++run)); do
    rm -rf "$work/out" "$work/stems"
    mkdir -p "$work/out"
    /usr/bin/time -o "$work/one" -f "%e %U %S" bash -c "$(declare -f one_by_one batch); $(declare -p tool preset work kits tempos); $*"
    cat "$work/one" >>"$work/times"
  done
  local wall cpu files
  wall=$(awk '{ print $1 }' "$work/times" | median)
  cpu=$(awk '{ print $2 + $3 }' "$work/times" | median)
  files=$( (find "$work/out" "$work/stems" -type f 2>/dev/null || true) | wc -l)
  printf '%-20s  %8s  %8s  %6s\n' "$name" "$wall" "$cpu" "$files"
}

echo "${#kits[@]} factory kits x ${#tempos[@]} tempos x 4 bars; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-20s  %8s  %8s  %6s\n' "" "wall s" "cpu s" files
measure "one by one" one_by_one
measure "batch" batch
measure "batch + stems" batch --stems "$work/stems"
measure "+ stems, 1 job" batch --stems "$work/stems" --jobs 1
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
