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

# A batch: two tempos for two kits of a folder, each mix with its stems.
kits="$work/kits"
mkdir -p "$kits"
printf '{"format": "halden-kit", "version": 1, "product": "Korvo", "name": "Deep",\n "params": {"bd_tune": 10, "bd_decay": 120, "sd_rev": 100, "ch_dly": 90}}\n' >"$kits/deep.kit"
printf '{"format": "halden-kit", "version": 1, "product": "Korvo", "name": "Bright",\n "params": {"bd_tune": 90, "cl_rev": 110}}\n' >"$kits/bright.kit"
echo "notes" >"$kits/readme.txt"
batch_args=(--default-sound --lane bd:1111 --lane ch:4444 --lane sd:1010 --lane cl:0924 --rate 22050
  --bpm 100,128.5 --kit-folder "$kits" --out-dir "$work/mixes" --stems "$work/stems")
output=$("$tool" "${batch_args[@]}" --jobs 2 2>&1)
code=$?
[ "$code" -eq 0 ] && pass || fail "batch: exit code $code: $output"
names=$(cd "$work/mixes" && ls | tr '\n' '|')
[ "$names" = "bright 1 bar 100 BPM.wav|bright 1 bar 128.5 BPM.wav|deep 1 bar 100 BPM.wav|deep 1 bar 128.5 BPM.wav|" ] &&
  pass || fail "batch: mixes are '$names'"
stems="$work/stems/deep 1 bar 128.5 BPM"
names=$(cd "$stems" && ls | tr '\n' '|')
[ "$names" = "01 Bass drum.wav|02 Snare drum.wav|10 Claves.wav|14 Closed hat.wav|delay.wav|mix.wav|reverb.wav|" ] &&
  pass || fail "batch: stems are '$names'"
grep -q "Wrote 7 stems into $stems: 41183 frames" <<<"$output" && pass || fail "batch: no stems line: $output"
# The stems are aligned and add up to the mix; the mix in the stems is the batch's mix file.
cmp -s "$stems/mix.wav" "$work/mixes/deep 1 bar 128.5 BPM.wav" && pass || fail "batch: two different mixes"
sox -m -v 1 "$stems/01 Bass drum.wav" -v 1 "$stems/02 Snare drum.wav" -v 1 "$stems/10 Claves.wav" \
  -v 1 "$stems/14 Closed hat.wav" -v 1 "$stems/reverb.wav" -v 1 "$stems/delay.wav" -e floating-point "$work/sum.wav"
apart=$(sox -m -v 1 "$work/sum.wav" -v -1 "$stems/mix.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
for stem in reverb delay; do
  peak=$(sox "$stems/$stem.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
  awk -v p="$peak" 'BEGIN { exit !(p > 0.001) }' && pass || fail "batch: the $stem stem is silent ($peak)"
done
awk -v a="$apart" 'BEGIN { exit !(a < 0.000001) }' && pass || fail "batch: the stems are $apart from the mix"
# Each file of a batch is the loop a render of its own writes, whichever number of jobs.
"$tool" --default-sound --lane bd:1111 --lane ch:4444 --lane sd:1010 --lane cl:0924 --rate 22050 --bpm 128.5 \
  --kit-folder "$kits" --out-dir "$work/alone" --jobs 1 >/dev/null 2>&1
sox -D "$work/alone/deep 1 bar 128.5 BPM.wav" -t f32 "$work/alone.f32" &&
  sox -D "$work/mixes/deep 1 bar 128.5 BPM.wav" -t f32 "$work/batch.f32" && cmp -s "$work/alone.f32" "$work/batch.f32" &&
  pass || fail "batch: a mix differs from its render alone"

# Nothing is replaced without --force: the batch is refused before it renders.
old=$(date -d 2001-01-01 +%s)
find "$work/mixes" "$work/stems" -type f -exec touch -d '2001-01-01' {} +
output=$("$tool" "${batch_args[@]}" 2>&1)
code=$?
[ "$code" -eq 2 ] && grep -q "bright 1 bar 100 BPM.wav exists; add --force to replace it" <<<"$output" &&
  [ "$(stat -c %Y "$work/mixes/deep 1 bar 100 BPM.wav")" = "$old" ] && pass ||
  fail "batch without --force: exit $code: $output"
# With --force it replaces them; a render that fails is reported, and the others finish.
rm "$work/mixes/deep 1 bar 100 BPM.wav"
mkdir "$work/mixes/deep 1 bar 100 BPM.wav"
output=$("$tool" "${batch_args[@]}" --force 2>&1)
code=$?
[ "$code" -eq 1 ] && grep -q "deep 1 bar 100 BPM.wav: Can't write the file" <<<"$output" &&
  grep -q "1 of 4 renders failed" <<<"$output" && pass || fail "batch with a failing file: exit $code: $output"
for other in "bright 1 bar 100 BPM" "bright 1 bar 128.5 BPM" "deep 1 bar 128.5 BPM"; do
  [ "$(stat -c %Y "$work/mixes/$other.wav")" != "$old" ] && [ "$(stat -c %Y "$work/stems/$other/mix.wav")" != "$old" ] &&
    pass ||
    fail "batch with a failing file: $other was not rendered again"
done
# A kit file that does not load refuses the whole batch.
echo '{"format": "halden-kit", "product": "Other", "params": {}}' >"$kits/other.kit"
output=$("$tool" "${batch_args[@]}" --out-dir "$work/refused" 2>&1)
code=$?
[ "$code" -eq 2 ] && grep -q "other.kit: This kit is for Other, not Korvo" <<<"$output" && [ ! -e "$work/refused" ] &&
  pass || fail "batch with a bad kit: exit $code: $output"
rm -rf "$kits" "$work/mixes" "$work/stems" "$work/alone" "$work"/*.f32 "$work/sum.wav"

# Every factory kit, in every format: the header, the tags, and integer samples close to the float ones.
for format in wav16:16:Signed wav24:24:Signed flac:24:FLAC; do
  name="${format%%:*}"
  bits=$(cut -d: -f2 <<<"$format")
  encoding=$(cut -d: -f3 <<<"$format")
  "$tool" --default-sound --lane bd:1111 --lane oh:4444 --kit all --format "$name" --out-dir "$work/$name" \
    >/dev/null 2>&1 && pass || fail "--format $name failed"
  count=$(ls "$work/$name" | wc -l)
  [ "$count" -ge 5 ] && pass || fail "--format $name --kit all: $count files"
  file=$(ls "$work/$name"/* | head -n 1)
  [ "$(soxi -b "$file")" = "$bits" ] && soxi -e "$file" | grep -q "$encoding" && pass ||
    fail "--format $name: soxi says $(soxi -b "$file") bits, $(soxi -e "$file")"
done
flac="$work/flac/Long Boom 1 bar 120 BPM.flac"
tags=$(soxi -a "$flac" | tr '\n' '|')
[ "$tags" = "TITLE=Long Boom 1 bar 120 BPM|BPM=120|COMMENT=Kit: Long Boom|ENCODER=Korvo $(
  "$tool" --version | cut -d' ' -f2)|" ] && pass || fail "FLAC tags: $tags"
"$tool" --default-sound --lane bd:1111 --lane oh:4444 --kit "long boom" --out "$work/float.wav" >/dev/null 2>&1
apart=$(sox -m -v 1 "$flac" -v -1 "$work/float.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
awk -v a="$apart" 'BEGIN { exit !(a < 0.000001) }' && pass || fail "FLAC is $apart from the float loop"
rm -rf "$work/wav16" "$work/wav24" "$work/flac" "$work/float.wav"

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
--default-sound --out OUT --bpm 90,120|several renders are written with --out-dir FOLDER or --stems FOLDER, not --out|2
--default-sound --out OUT --kit all|several renders are written with --out-dir FOLDER or --stems FOLDER|2
--default-sound --out-dir x --bpm 90,90|--bpm lists 90 twice|2
--default-sound --out-dir x --bpm 90,|--bpm must be a number from 30 to 300, not ""|2
--default-sound --out-dir x --bpm 90 --bpm 100|give the tempos in one --bpm, separated by commas|2
--default-sound --out OUT --format mp3|--format must be flac, wav16, wav24 or wav32f, not "mp3"|2
--default-sound --out OUT --jobs 0|--jobs must be a whole number from 1 to 64, not "0"|2
--default-sound --out OUT --kit nosuch|no factory kit is named "nosuch" ("Classic 8", "Long Boom"|2
--default-sound --out-dir x --kit all --kit-folder y|give one --kit or --kit-folder|2
--default-sound --out OUT --out-dir x|give either --out FILE or --out-dir FOLDER, not both|2
--default-sound --out-dir OUT --kit-folder no-such-folder|no-such-folder: no such folder|2
--default-sound --out $'\xc0\xaf.wav'|argument 3 is not valid UTF-8 text|2
--default-sound --out OUT --pattern 0|--pattern must be a whole number from 1 to 16, not "0"|2
--default-sound --out OUT --pattern 17|--pattern must be a whole number from 1 to 16, not "17"|2
--default-sound --out OUT --song --pattern 2|give either --song or --pattern, not both|2
--default-sound --out OUT --song --bars 2|--song renders the whole song: leave out --bars|2
--default-sound --out OUT --song|--song: the sound has no song to play|2
CASES

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
