#!/usr/bin/env bash
# Builds brevar, then compresses and restores a file (default: the brevar
# binary itself) and checks that the restored copy is identical.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build-release.sh build-release --target brevar
input=${1:-build-release/brevar}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-release/brevar e "$input" "$work/packed.lzma"
build-release/brevar d "$work/packed.lzma" "$work/restored"
cmp "$input" "$work/restored"
echo "$input: $(stat -c %s "$input") bytes -> $(stat -c %s "$work/packed.lzma") bytes, restored identically"
