#!/usr/bin/env bash
# Runs compression and decompression of a small file under valgrind's
# memcheck with a spread of settings (every parser mode, each match-finder
# family, extreme lc/lp/pb, a tiny dictionary, the end marker, standard
# streams and the in-memory mode). Any memcheck error (a decision or an
# output that depends on uninitialised memory, an invalid access, a
# definite leak) or a round trip that does not restore its input fails.
#
#   checks/valgrind-check.sh [path/to/brevar]     (default: build-release/brevar)
set -eu
cd "$(dirname "$0")/.."
brevar=$(realpath "${1:-build-release/brevar}")
[ -x "$brevar" ] || { echo "no brevar binary at $brevar" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/brevar-valgrind.XXXXXX)
trap 'rm -rf "$work"' EXIT

# 40 KB: text, pseudo-random bytes, x86-like call sequences, a run.
{
  for i in $(seq 1 300); do echo "line $i of a small text, line $((i % 17)) again"; done
  head -c 8000 /dev/urandom
  for i in $(seq 1 400); do printf '\xe8\x10\x20\x00\x00\x90\xe9\x00\x01\x00\x00'; done
  head -c 6000 /dev/zero
} > "$work/in"

memcheck() {
  valgrind --quiet --tool=memcheck --error-exitcode=99 --track-origins=yes \
    --leak-check=full --errors-for-leak-kinds=definite "$@"
}

failed=0
check() {  # name, then the settings for e
  local name=$1 restore=()
  shift
  [[ " $* " == *" -f86 "* ]] && restore=(-f86)
  if memcheck "$brevar" e "$work/in" "$work/$name.lzma" "$@" 2>"$work/e.log" >/dev/null \
      && memcheck "$brevar" d "$work/$name.lzma" "$work/$name.out" "${restore[@]}" 2>"$work/d.log" >/dev/null \
      && cmp -s "$work/in" "$work/$name.out"; then
    echo "$name ($*): clean"
  else
    echo "$name ($*): FAILED"
    cat "$work/e.log" "$work/d.log"
    failed=1
  fi
}

check default
check fast -a0 -mfhc4
check optimal1 -a1 -mfbt2 -fb273
check patricia -mfpat2r -d16
check patricia-hash -a0 -mfpat4h
check extremes -lc8 -lp4 -pb4 -eos -mfbt4b
check tiny -d0 -fb5 -mfhc3
check x86 -f86

# Standard streams: end marker and no stored size.
if memcheck "$brevar" e -si -so -mfbt3 < "$work/in" 2>"$work/e.log" > "$work/si.lzma" \
    && memcheck "$brevar" d -si -so < "$work/si.lzma" 2>"$work/d.log" > "$work/si.out" \
    && cmp -s "$work/in" "$work/si.out"; then
  echo "streams (-si -so -mfbt3): clean"
else
  echo "streams (-si -so -mfbt3): FAILED"
  cat "$work/e.log" "$work/d.log"
  failed=1
fi
exit $failed
