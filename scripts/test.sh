#!/usr/bin/env bash
# Builds a Release and an AddressSanitizer+UndefinedBehaviorSanitizer
# configuration and runs the whole test suite in both, then builds the fuzz
# targets and runs each briefly on its kept corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
for config in release asan; do
  dir=build-$config
  if [ $config = release ]; then
    scripts/build-release.sh $dir
  else
    cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVAR_SANITIZE=ON
    cmake --build $dir -j "$jobs"
  fi
  echo "== tests: $config"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir $dir --output-on-failure -j "$jobs"
done

echo "== fuzz smoke"
fuzz/smoke.sh 15
