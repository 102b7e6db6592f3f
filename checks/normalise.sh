#!/usr/bin/env bash
# Runs match finders once across the normalisation point after 2^31
# positions (checks/NormaliseRun.cpp). Takes minutes per finder, so it is not
# part of the test suite.
# Usage: checks/normalise.sh BUILD_DIR [FINDER...]   (default: BT4 HC4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: checks/normalise.sh BUILD_DIR [FINDER...]}
shift
[ $# -gt 0 ] || set -- BT4 HC4
exe=$(mktemp -d)/normalise-run
trap 'rm -rf "$(dirname "$exe")"' EXIT
g++ -std=c++17 -O2 -Wall -Wextra -I"$root" "$root/checks/NormaliseRun.cpp" \
  "$build/libbrevarcore.a" -o "$exe"
nice -n 19 "$exe" "$@"
