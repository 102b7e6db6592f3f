#!/usr/bin/env bash
# Runs one fuzz target for a long while on one core, niced so that builds
# and benchmarks keep the machine, with its working corpus under
# fuzz/corpus-<target>/ (outside version control) started from the kept
# corpus fuzz/corpus/<target>/ and the seeds of fuzz/make-seeds.sh. Findings
# go to fuzz/findings/<target>/. Extra arguments go to libFuzzer.
#
#   fuzz/run.sh decoder_code -runs=3000000
#   fuzz/run.sh --keep decoder_code     merges the working corpus into the
#                                       kept one: the fewest, smallest inputs
#                                       that reach every edge
set -euo pipefail
cd "$(dirname "$0")/.."
keep=false
if [ "${1:-}" = --keep ]; then
  keep=true
  shift
fi
target=$1
shift
bin=${FUZZ_OUT:-fuzz/build}/${target}_fuzzer
[ -x "$bin" ] || { echo "no $bin; run fuzz/build.sh first" >&2; exit 1; }

# Seeds and input sizes: the decoders get whole small files, the round trip
# a few KiB of data, the script and the command line short inputs.
extra=()
case $target in
  decoder_code|decoder_read) seeds=decoder; maxlen=4096 ;;
  lzma_decode|ram_decompress) seeds=$target; maxlen=4096 ;;
  # Its encoders keep their tables between runs: about 1 GiB.
  round_trip) seeds=round_trip; maxlen=2048; extra=(-rss_limit_mb=3072) ;;
  *) seeds=$target; maxlen=1024 ;;
esac
kept=fuzz/corpus/$target
work=fuzz/corpus-$target
mkdir -p "$kept" "$work" "fuzz/findings/$target"

if $keep; then
  # The merge keeps, of all inputs that add coverage, the smallest. It
  # counts edges only, not how often each ran, which keeps a fifth of the
  # inputs or fewer; the working corpus keeps the others.
  fresh=$(mktemp -d)
  trap 'rm -rf "$fresh"' EXIT
  "$bin" -merge=1 -use_counters=0 -max_len=$maxlen "${extra[@]}" "$fresh" "$kept" "$work" "$@"
  rm -f "$kept"/*
  cp "$fresh"/* "$kept"/ 2>/dev/null || true
  echo "$kept: $(ls "$kept" | wc -l) inputs, $(cat "$kept"/* 2>/dev/null | wc -c) bytes"
  exit 0
fi

dirs=("$work" "$kept")
[ -d "${FUZZ_OUT:-fuzz/build}/seeds/$seeds" ] && dirs+=("${FUZZ_OUT:-fuzz/build}/seeds/$seeds")
exec nice -n 19 "$bin" -max_len=$maxlen "${extra[@]}" -print_final_stats=1 \
  -artifact_prefix="fuzz/findings/$target/" "$@" "${dirs[@]}"
