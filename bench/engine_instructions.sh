#!/usr/bin/env bash
# Instructions per engine sample of the engine benchmarks, counted by
# valgrind's callgrind, which unlike a clock does not move with the load of
# the machine: each sounding voice on its own through the whole engine
# (BM_VoiceSounding, BM_MetallicVoice), all sixteen at once
# (BM_EngineAllVoices) and nothing sounding (BM_EngineNothingSounding).
# Every one of them renders blocks of 256 samples through DrumEngine::render.
#
# Usage: bench/engine_instructions.sh [KORVO_ENGINE_BENCH]
#   default build/bench/korvo_engine_bench (or build-engine/bench/...)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench="${1:-}"
if [ -z "$bench" ]; then
  for candidate in "$here/../build/bench/korvo_engine_bench" "$here/../build-engine/bench/korvo_engine_bench"; do
    [ -x "$candidate" ] && bench="$candidate" && break
  done
fi
if [ -z "$bench" ] || [ ! -x "$bench" ]; then
  echo "no korvo_engine_bench (build it first)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

voices=(bd sd lt mt ht lc mc hc rs cl ma cp cb ch oh cy)
cases=()
for v in $(seq 0 11); do cases+=("BM_VoiceSounding/$v/${voices[$v]}"); done
for v in 12 13 14 15; do cases+=("BM_MetallicVoice/voice:$v/${voices[$v]}"); done
cases+=("BM_EngineAllVoices//all sixteen" "BM_EngineNothingSounding//nothing sounding")

printf '%-32s %14s\n' benchmark "instr/sample"
for entry in "${cases[@]}"; do
  name="${entry%/*}"
  label="${entry##*/}"
  filter="^${name%/}\$"
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$bench" --benchmark_filter="$filter" \
    --benchmark_min_time=0.05 >/dev/null 2>&1
  # Inclusive cost of DrumEngine::renderMulti, which every render goes
  # through, and the number of render calls.
  total=$(callgrind_annotate --inclusive=yes "$work/out" 2>/dev/null |
    grep -m1 'DrumEngine::renderMulti' | awk '{ gsub(",", "", $1); print $1 }')
  calls=$(callgrind_annotate --tree=caller "$work/out" 2>/dev/null |
    grep -E '< .*DrumEngine::render\(float\*, float\*, int\) \(' | head -1 | sed -n 's/.*(\([0-9,]*\)x).*/\1/p' |
    tr -d ,)
  if [ -z "$total" ] || [ -z "$calls" ] || [ "$calls" = 0 ]; then
    printf '%-32s %14s\n' "$name $label" "?"
  else
    printf '%-32s %14.0f\n' "$name $label" "$(echo "$total / ($calls * 256)" | bc -l)"
  fi
done
