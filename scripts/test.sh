#!/usr/bin/env bash
# Builds a Release and an AddressSanitizer+UndefinedBehaviorSanitizer
# configuration and runs the whole test suite in both, then builds the fuzz
# targets and runs each briefly on its kept corpus. The threaded code also
# runs under ThreadSanitizer.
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

# The threaded code under ThreadSanitizer: the encoder with its match finder
# on a second thread and the tool's -mt runs (the whole suite would be slow).
dir=build-tsan
cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVAR_TSAN=ON -DBREVAR_STUB=OFF
cmake --build $dir -j "$jobs" --target brevar brevar_tests
echo "== tests: tsan (threaded code)"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $dir --output-on-failure -j "$jobs" \
  -R '^(ThreadedEncoder|ThreadsSwitch)\.'

echo "== fuzz smoke"
fuzz/smoke.sh 15
