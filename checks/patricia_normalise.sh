#!/usr/bin/env bash
# Runs the Patricia-trie finders once across their normalisation point after
# 2^31 positions (checks/PatriciaNormaliseRun.cpp). About a minute of machine
# time per finder, capped at ten minutes of processor time in all; not part of the test suite.
# Usage: checks/patricia_normalise.sh [FINDER...]   (default: all five)
# NORMALISE_POS=0x4000000 checks/patricia_normalise.sh gives a quick dry run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- PAT2 PAT2H PAT3H PAT4H PAT2R
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
define=()
[ -z "${NORMALISE_POS:-}" ] || define=(-DNORMALISE_POS="$NORMALISE_POS")
g++ -std=c++17 -O2 -Wall -Wextra -I"$root" "${define[@]}" "$root/checks/PatriciaNormaliseRun.cpp" \
  "$root/compress/lz/Patricia.cpp" "$root/compress/lz/LZInWindow.cpp" \
  "$root/common/Alloc.cpp" "$root/common/Guids.cpp" -o "$dir/patricia-normalise"
ulimit -t 600
nice -n 10 "$dir/patricia-normalise" "$@"
