#!/usr/bin/env bash
# Builds a Release and an AddressSanitizer+UndefinedBehaviorSanitizer
# configuration and runs the whole test suite in both.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
for config in release asan; do
  dir=build-$config
  if [ $config = release ]; then
    cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Release
  else
    cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVAR_SANITIZE=ON
  fi
  cmake --build $dir -j "$jobs"
  echo "== tests: $config"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir $dir --output-on-failure -j "$jobs"
done
