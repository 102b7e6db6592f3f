#!/usr/bin/env bash
# Builds the libFuzzer targets: one binary per fuzz/*_fuzzer.cpp under
# fuzz/build/ (or $FUZZ_OUT), each linked against the codec library compiled
# with coverage and the address and undefined-behaviour sanitizers. The
# project's own CMake build does it, with BREVAR_FUZZ=ON in that folder.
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
command -v cmake >/dev/null || need+=(cmake)
if [ ${#need[@]} -gt 0 ]; then
  sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update
  $sudo apt-get install -y "${need[@]}"
fi

out=${FUZZ_OUT:-fuzz/build}
cmake -S . -B "$out" -DBREVAR_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
targets=()
for name in "$@"; do
  targets+=(--target "$name")
done
cmake --build "$out" -j "${JOBS:-2}" "${targets[@]}"
