#!/usr/bin/env bash
# korvo-render as a user runs it: one small loop read back by soxi, then a
# table of input it must refuse with exit code 2, its message, and no file.
# Usage: korvo_render.sh KORVO_RENDER WORK_FOLDER
set -uo pipefail

tool="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
failures=0
passed=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

pass() {
  passed=$((passed + 1))
}

# One bar at 120 BPM and 22,050 Hz is 44,100 frames.
out="$work/small.wav"
output=$("$tool" --default-sound --lane bd:1111 --lane ch:4444 --lane sd:1010 --rate 22050 --out "$out" 2>&1)
code=$?
if [ "$code" -ne 0 ]; then
  fail "small loop: exit code $code: $output"
else
  pass
  grep -q "Rendering 1 bar at 120 BPM, 22050 Hz: 100%" <<<"$output" && pass || fail "no progress line: $output"
  grep -q "small.wav: 44100 frames, 2.000 s, stereo 32-bit float, 22050 Hz" <<<"$output" && pass ||
    fail "no length line: $output"
  for check in "-s 44100" "-c 2" "-r 22050" "-b 32" "-e Floating Point PCM"; do
    option="${check%% *}"
    expected="${check#* }"
    actual=$(soxi "$option" "$out" 2>/dev/null)
    [ "$actual" = "$expected" ] && pass || fail "soxi $option: '$actual', expected '$expected'"
  done
  peak=$(sox "$out" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
  awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' && pass || fail "the loop is silent (peak $peak)"
fi

# The format chunk is the complete 18-byte form of format 3 (IEEE float),
# followed by the fact chunk with the frame count: sox reads it without a word.
warnings=$(sox -V2 "$out" -n 2>&1)
[ -z "$warnings" ] && pass || fail "sox warns about the file: $warnings"
header=$(od -A n -t u4 -j 16 -N 4 "$out" | tr -d ' ')/$(od -A n -t u2 -j 20 -N 2 "$out" | tr -d ' ')
[ "$header" = "18/3" ] && pass || fail "format chunk size/format: $header, expected 18/3"
fact=$(head -c 50 "$out" | tail -c 12 | od -A n -t a -N 4 | tr -d ' ')/$(od -A n -t u4 -j 46 -N 4 "$out" | tr -d ' ')
[ "$fact" = "fact/44100" ] && pass || fail "fact chunk: $fact, expected fact/44100"

# "--out -": the same file on standard output, every message on standard error.
"$tool" --default-sound --lane bd:1111 --lane ch:4444 --lane sd:1010 --rate 22050 --out - 2>"$work/stderr.txt" |
  cmp -s - "$out" && pass || fail "--out - wrote other bytes than --out FILE"
grep -q "Wrote standard output: 44100 frames" "$work/stderr.txt" && pass ||
  fail "--out -: no length line on standard error: $(cat "$work/stderr.txt")"
# A reader that stops early is a failed write, not a success.
output=$("$tool" --default-sound --lane bd:1 --bars 4 --out - 2>&1 >/dev/full)
code=$?
[ "$code" -eq 1 ] && grep -q "standard output: Can't write the file" <<<"$output" && pass ||
  fail "--out - into a full device: exit $code: $output"
"$tool" --default-sound --lane bd:1 --bars 4 --out - 2>"$work/stderr.txt" | head -c 100 >/dev/null
code=${PIPESTATUS[0]}
[ "$code" -eq 1 ] && grep -q "Can't write the file" "$work/stderr.txt" && pass ||
  fail "--out - into a closed pipe: exit $code: $(cat "$work/stderr.txt")"

# The longest loop: 64 bars at 120 BPM and 44,100 Hz are 5,644,800 frames.
long="$work/long.wav"
output=$("$tool" --default-sound --lane bd:1 --lane ch:4 --bars 64 --out "$long" 2>&1)
code=$?
if [ "$code" -ne 0 ]; then
  fail "64 bars: exit code $code: $output"
else
  grep -q "Rendering 64 bars at 120 BPM, 44100 Hz: 100%" <<<"$output" && pass || fail "64 bars: no progress line: $output"
  grep -q "long.wav: 5644800 frames, 128.000 s" <<<"$output" && pass || fail "64 bars: no length line: $output"
  frames=$(soxi -s "$long" 2>/dev/null)
  [ "$frames" = "5644800" ] && pass || fail "64 bars: soxi -s says '$frames'"
fi
# One thread writes the same file to the byte.
"$tool" --default-sound --lane bd:1 --lane ch:4 --bars 64 --threads 1 --out "$work/long1.wav" >/dev/null 2>&1
cmp -s "$long" "$work/long1.wav" && pass || fail "64 bars: one thread wrote another file than two"
rm -f "$long" "$work/long1.wav"

# --help explains the options and succeeds; --version names the release.
"$tool" --help | grep -- "--lane VOICE:STEPS" >/dev/null && pass || fail "--help"
version=$("$tool" --version)
[ "$version" = "korvo-render 1.4.7" ] && pass || fail "--version printed '$version'"

# arguments | expected message (grep pattern) | exit code; "OUT" is the output file.
while IFS='|' read -r args message expected; do
  [ -z "$args" ] && continue
  rm -f "$work/out.wav"
  # shellcheck disable=SC2086
  output=$(eval "\"$tool\" ${args//OUT/\"$work/out.wav\"}" 2>&1)
  code=$?
  if [ "$code" -ne "$expected" ]; then
    fail "[$args]: exit code $code, expected $expected: $output"
  elif ! grep -qF -- "$message" <<<"$output"; then
    fail "[$args]: message '$output', expected '$message'"
  elif [ -e "$work/out.wav" ]; then
    fail "[$args]: wrote a file"
  else
    pass
  fi
done <<'CASES'
|give --preset FILE or --default-sound|2
--out OUT|give --preset FILE or --default-sound|2
--default-sound|give the WAV file to write with --out FILE|2
--default-sound --preset x.korvopreset --out OUT|not both|2
--default-sound --out OUT --frobnicate|unknown option "--frobnicate"|2
--default-sound --out|--out needs a value|2
--default-sound --out OUT --bars 0|--bars must be a whole number from 1 to 64, not "0"|2
--default-sound --out OUT --bars 65|--bars must be a whole number from 1 to 64, not "65"|2
--default-sound --out OUT --bars 2.5|--bars must be a whole number from 1 to 64|2
--default-sound --out OUT --threads 3|--threads must be 1 or 2, not "3"|2
--default-sound --out OUT --rate 0|--rate must be a whole number of Hz from 8000 to 192000|2
--default-sound --out OUT --rate fast|--rate must be a whole number of Hz|2
--default-sound --out OUT --bpm 500|--bpm must be a number from 30 to 300, not "500"|2
--default-sound --out OUT --bpm 12O|--bpm must be a number from 30 to 300|2
--default-sound --out OUT --swing 0.9|--swing must be a number from 0.5 to 0.75|2
--default-sound --out OUT --lane zz:1|unknown voice "zz"|2
--default-sound --out OUT --lane 16:1|unknown voice "16"|2
--default-sound --out OUT --lane bd|--lane wants VOICE:STEPS[:LENGTH[:RATE]]|2
--default-sound --out OUT --lane bd:xyz|lane steps must be 1 to 16 hexadecimal digits|2
--default-sound --out OUT --lane bd:11111111111111111|lane steps must be 1 to 16 hexadecimal digits|2
--default-sound --out OUT --lane bd:1:65|lane length must be a whole number from 1 to 64|2
--default-sound --out OUT --lane bd:1:16:6|lane rate must be 0 to 5|2
--default-sound --out OUT --lane bd:100:8|has steps beyond its length of 8|2
--default-sound --out OUT --lane bd:1 --lane BD:4|voice bd has two --lane options|2
--default-sound --out OUT/missing/x.wav|Can't write the file|1
--preset no-such.korvopreset --out OUT|no-such.korvopreset: Can't read the file|2
--default-sound --out OUT --bpm $'\xff\xfe'|argument 5 is not valid UTF-8 text|2
--default-sound --lane $'bd:\xc3' --out OUT|argument 3 is not valid UTF-8 text|2
--default-sound --out $'\xc0\xaf.wav'|argument 3 is not valid UTF-8 text|2
CASES

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
