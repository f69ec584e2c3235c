#!/usr/bin/env bash
# korvo-render as a whole process, from start to written WAV file: the busy
# groove (bench/busy-groove.korvopreset: all sixteen voices, 67 notes a bar at
# 120 BPM, sends to reverb and delay, compressor on) rendered five times at
# 1, 4, 16 and 64 bars. Prints the medians of wall time, CPU time (user +
# system) and peak memory as /usr/bin/time reports them, with the load
# average before and after, since other work on the machine stretches the
# wall times.
#
# Usage: bench/render_speed.sh [KORVO_RENDER] [RUNS]
#   KORVO_RENDER  the tool (default build/tools/korvo-render)
#   RUNS          runs per length (default 5)
# BARS="1 4" picks other lengths. With INSTRUCTIONS=1 it also counts the
# instructions of one run per length under valgrind's callgrind, all threads
# together (slow: about a minute at 16 bars, five at 64).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
tool="${1:-$here/../build/tools/korvo-render}"
runs="${2:-5}"
preset="$here/busy-groove.korvopreset"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ ! -x "$tool" ]; then
  echo "no korvo-render at $tool (build it first)" >&2
  exit 1
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%5s  %10s  %10s  %12s  %s\n' bars "wall s" "cpu s" "peak MiB" "wall of each run"
lengths="${BARS:-1 4 16 64}"
for bars in $lengths; do
  : >"$work/times"
  for ((run = 0; run < runs; ++run)); do
    /usr/bin/time -o "$work/one" -f "%e %U %S %M" "$tool" --preset "$preset" --bars "$bars" \
      --out "$work/loop.wav" >/dev/null
    cat "$work/one" >>"$work/times"
  done
  wall=$(awk '{ print $1 }' "$work/times" | median)
  cpu=$(awk '{ print $2 + $3 }' "$work/times" | median)
  peak=$(awk '{ print $4 / 1024 }' "$work/times" | median)
  each=$(awk '{ printf "%s ", $1 }' "$work/times")
  printf '%5d  %10.3f  %10.3f  %12.1f  %s\n' "$bars" "$wall" "$cpu" "$peak" "$each"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "${INSTRUCTIONS:-0}" = 1 ]; then
  echo
  printf '%5s  %16s\n' bars instructions
  for bars in $lengths; do
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$tool" --preset "$preset" \
      --bars "$bars" --out "$work/loop.wav" >/dev/null 2>"$work/valgrind.log"
    count=$(sed -n 's/.*Collected : \([0-9]*\)/\1/p' "$work/valgrind.log")
    printf '%5d  %16s\n' "$bars" "$count"
  done
fi
