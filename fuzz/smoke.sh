#!/usr/bin/env bash
# The fuzzing check of CI: builds every target and runs each for a few
# seconds on its kept corpus (fuzz/corpus/<target>/), two at a time, so
# that a harness that no longer builds or an input that crashes at once
# fails the build. Logs and findings go to $FUZZ_OUT/smoke/.
#
#   fuzz/smoke.sh [seconds per target]     (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
out=${FUZZ_OUT:-fuzz/build}
fuzz/build.sh
rm -rf "$out/smoke"
mkdir -p "$out/smoke"
failed=0
running=()

# Waits for the running targets and reports those that failed.
finish() {
  local target
  for target in "${running[@]}"; do
    if ! wait "$(cat "$out/smoke/$target.pid")"; then
      echo "fuzz smoke: $target failed; its log, $out/smoke/$target.log, ends:" >&2
      tail -n 30 "$out/smoke/$target.log" >&2
      failed=1
    fi
  done
  running=()
}

for f in fuzz/*_fuzzer.cpp; do
  target=$(basename "$f" _fuzzer.cpp)
  mkdir -p "fuzz/corpus/$target" "$out/smoke/$target"
  # New inputs go to a scratch folder: the kept corpus is only read.
  "$out/${target}_fuzzer" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix="$out/smoke/$target-" "$out/smoke/$target" "fuzz/corpus/$target" \
    >"$out/smoke/$target.log" 2>&1 &
  echo $! >"$out/smoke/$target.pid"
  running+=("$target")
  [ ${#running[@]} -lt 2 ] || finish
done
finish
[ $failed -ne 0 ] || echo "fuzz smoke: every target ran ${seconds} s without a finding"
exit $failed
