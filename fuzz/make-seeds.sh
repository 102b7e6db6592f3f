#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets under fuzz/build/seeds/ (or
# $FUZZ_OUT/seeds), one folder per target, from small inputs compressed by
# our own brevar with a spread of switches, plus hand-made streams that the
# format defines byte for byte.
#
#   fuzz/make-seeds.sh [path/to/brevar]     (default: build-release/brevar)
set -euo pipefail
cd "$(dirname "$0")/.."
brevar=${1:-build-release/brevar}
[ -x "$brevar" ] || { echo "no brevar binary at $brevar; build it first" >&2; exit 1; }
out=${FUZZ_OUT:-fuzz/build}/seeds
rm -rf "$out"
mkdir -p "$out"/{decoder,lzma_decode,ram_decompress,round_trip,command_line,stream_script}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inputs: empty, one byte, text, a run, binary with x86 call opcodes,
# pseudo-random bytes, and a mix that repeats at several distances.
: > "$work/empty"
printf a > "$work/one"
printf 'the quick brown fox jumps over the lazy dog; the quick brown fox!\n%.0s' {1..20} > "$work/text"
head -c 3000 /dev/zero | tr '\0' 'z' > "$work/run"
for i in $(seq 1 200); do printf '\xe8\x10\x20\x00\x00\x90\xe9\x00\x01\x00\x00'; done > "$work/calls"
awk 'BEGIN { srand(7); for (i = 0; i < 1500; i++) printf "%c", int(rand() * 256) }' > "$work/random"
{ cat "$work/text"; head -c 700 "$work/random"; cat "$work/text" "$work/calls"; } > "$work/mix"

n=0
settings=("" "-a0" "-a1" "-eos" "-lc0 -lp0 -pb0" "-lc8 -lp0 -pb4" "-lc4 -lp4 -pb1" "-d0" "-d12 -fb5"
  "-fb273 -mfbt2" "-mfbt3 -a0" "-mfbt4b -eos" "-mfhc4" "-mfhc3 -fb2" "-mfpat2 -d16"
  "-mfpat2h" "-mfpat3h" "-mfpat4h" "-mfpat2r")
for input in empty one text run calls random mix; do
  for s in "${settings[@]}"; do
    n=$((n + 1))
    # A finder this build does not offer yet is simply skipped.
    if "$brevar" e "$work/$input" "$work/f.lzma" $s 2>/dev/null; then
      cp "$work/f.lzma" "$out/decoder/$input-$n"
      # The single-call decoder's seed: property byte, output size (16
      # bits), model-buffer choice, then the bare stream.
      size=$(stat -c %s "$work/$input")
      [ "$size" -gt 65535 ] && size=65535
      { head -c 1 "$work/f.lzma"
        printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8)))\\x00"
        tail -c +14 "$work/f.lzma"; } > "$out/lzma_decode/$input-$n"
    fi
  done
  if "$brevar" e "$work/$input" "$work/f.ram" -f86 2>/dev/null; then
    cp "$work/f.ram" "$out/ram_decompress/$input"
  fi
  # Round trip: seven setting bytes, then the data. BT4 with a 4 KiB
  # window; HC3 with a 1-byte window, two fast bytes, an end marker and
  # 6-byte reads; PAT3H, lc 8 lowered to 4 beside lp 4, and a second stream;
  # PAT2 with a 255-byte window and 33-byte reads; BT3.
  for c in '\x03\x0a\x0f\x43\x02\x1e\xff' '\x00\x00\x00\x46\x04\x00\x05' \
           '\x08\x18\x0c\x03\x09\x0d\xff' '\x01\x06\x09\x44\x06\x01\x20' \
           '\x02\x2d\x03\x05\x01\x40\xff'; do
    n=$((n + 1))
    { printf "$c"; cat "$work/$input"; } > "$out/round_trip/$input-$n"
  done
done

# Streams the format pins down: the single byte "a" with the defaults, and
# the empty input with an end marker.
printf '\x5d\x00\x00\x80\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x30\x7f\xfc\x00\x00' > "$out/decoder/vector-a"
printf '\x5d\x00\x00\x80\x00\xff\xff\xff\xff\xff\xff\xff\xff\x00\x83\xff\xfb\xff\xff\xc0\x00\x00\x00' \
  > "$out/decoder/vector-eos"
printf '\x5d\x01\x00\x00\x00\x30\x7f\xfc\x00\x00' > "$out/lzma_decode/vector-a"
printf '\x5d\x01\x00\x00\x00\x30\x7f\xfc\x00' > "$out/lzma_decode/vector-a-short"

# Scripts: properties, dictionary, size mode, damage, damage symbol, then
# symbols (literals, a run, a match near and at the edge, reps, a short
# rep, the longest length). Intact with an end marker, intact with the size
# only, a distance past the dictionary at the sixth symbol, and a flipped
# bit at the fourth.
body='\x00t\x00h\x00e\x1b\x04\x05\x0c\x80\x0e\xff\x06\x10\x16\x03\x07\x02\x82\x2d\x09\xf5'
for head in '\x5d\x0c\x00\x40\x00' '\x00\x8a\x01\x80\x00' '\x5d\x05\x02\x02\x06' '\xe0\x0d\x03\x27\x04'; do
  n=$((n + 1))
  printf "$head$body" > "$out/stream_script/script-$n"
done

# Command lines: a switch table like the tool's (plain and tail-value
# switches), then arguments separated by zero bytes.
printf '\x0d\x01\x00\x00\x0e\x01\x00\x00\x05\x1d\x01\x00\x02\x1d\x01\x00\x04\x2d\x01\x00\x04\x01\x0e\x01\x00e\x00in\x00out\x00-d23\x00-mfbt4\x00-eos-si\x00--\x00-x' \
  > "$out/command_line/driver-like"
printf '\x03\x11\x0d\x31\x00\x01\x0c\x04\x00\x02\x15\x2f\x10\x02\x03\x03-a-b\x00"x y" z\x00-ab-\x00' \
  > "$out/command_line/kinds"
echo "seeds written to $out: $(find "$out" -type f | wc -l) files"
