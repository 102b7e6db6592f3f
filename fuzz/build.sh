#!/usr/bin/env bash
# Builds the libFuzzer targets: one binary per fuzz/*_fuzzer.cpp under
# fuzz/build/ (or $FUZZ_OUT), each linked against the codec library compiled
# with coverage and the address and undefined-behaviour sanitizers.
#
#   fuzz/build.sh                      every target
#   fuzz/build.sh decoder_code_fuzzer  only the named ones
#
# Run a target on its seed corpus (see fuzz/make-seeds.sh), for example:
#   fuzz/build/decoder_code_fuzzer -max_total_time=300 fuzz/corpus-decoder fuzz/build/seeds/decoder
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v clang++ >/dev/null || need+=(clang)
command -v make >/dev/null || need+=(make)
if [ ${#need[@]} -gt 0 ]; then
  sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update
  $sudo apt-get install -y "${need[@]}"
fi

out=${FUZZ_OUT:-fuzz/build}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# A target whose sources include a header this tree does not have yet is
# skipped, so that the others build while the codec grows.
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in fuzz/*_fuzzer.cpp; do
    names+=("$(basename "$f" .cpp)")
  done
fi
# Prints the project headers a source includes that do not exist, following
# the fuzz folder's own headers.
missing_headers() {
  local header
  for header in $(grep -o '^#include "[^"]*"' "$1" | cut -d'"' -f2); do
    if [ ! -f "$header" ]; then
      echo "$header"
    elif [[ $header == fuzz/* ]]; then
      missing_headers "$header"
    fi
  done
}
targets=()
for name in "${names[@]}"; do
  missing=$(missing_headers "fuzz/$name.cpp" | sort -u | tr '\n' ' ')
  if [ -n "$missing" ]; then
    echo "skipping $name: missing $missing" >&2
  else
    targets+=("$name")
  fi
done
make -f fuzz/fuzz.mk -j "${JOBS:-2}" OUT="$out" TARGETS="${targets[*]}"
