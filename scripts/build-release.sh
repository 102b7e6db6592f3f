#!/usr/bin/env bash
# Builds the Release configuration with profile-guided optimisation in
# build-release (or the folder given): an instrumented brevar is trained on
# a mix of text, source code and machine code made from this checkout and
# the machine's own files, incompressible bytes and runs, compressing and
# restoring each (also in the in-memory mode), then everything is rebuilt
# using the profile.
# Extra arguments go to the final build (e.g. --target brevar).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-release}
shift || true
jobs=$(nproc)

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBREVAR_PROFILE=generate >/dev/null
cmake --build "$dir" -j "$jobs" --target brevar
rm -rf "$dir/profile"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  find common compress buffer tool tests -type f \( -name '*.cpp' -o -name '*.h' \) -print0 \
    | sort -z | xargs -0 cat
  cat README.md
  find /usr/share/common-licenses -maxdepth 1 -type f -print0 2>/dev/null | sort -z | xargs -0 -r cat
} >"$work/text"
cat "$dir/brevar" >"$work/code"
# The decoder meets every kind of data too: incompressible bytes (a
# compressed file) and long runs and repeats.
"$dir/brevar" e "$work/text" "$work/noise" >/dev/null
{ head -c 1000000 /dev/zero; printf 'abcdefghijklmnop%.0s' $(seq 1 60000); head -c 1000000 "$work/code"; } >"$work/runs"
for input in "$work/text" "$work/code" "$work/noise" "$work/runs"; do
  "$dir/brevar" e "$input" "$work/packed" >/dev/null
  "$dir/brevar" d "$work/packed" "$work/restored" >/dev/null
  cmp "$input" "$work/restored"
  "$dir/brevar" e -a0 -mfhc4 -fb32 "$input" "$work/packed" >/dev/null
  "$dir/brevar" d "$work/packed" "$work/restored" >/dev/null
  cmp "$input" "$work/restored"
  # Both thread counts: on two cores the defaults above run the finder on
  # its own thread, and a profile without one-thread runs lays the
  # one-thread search and skip paths out as cold code.
  "$dir/brevar" e -mt1 "$input" "$work/packed" >/dev/null
  "$dir/brevar" e -mt1 -a0 -mfhc4 -fb32 "$input" "$work/packed" >/dev/null
  "$dir/brevar" e "$input" "$work/packed" -f86 >/dev/null
  "$dir/brevar" d "$work/packed" "$work/restored" -f86 >/dev/null
  cmp "$input" "$work/restored"
done

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBREVAR_PROFILE=use >/dev/null
cmake --build "$dir" -j "$jobs" "$@"
