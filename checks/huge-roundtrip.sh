#!/usr/bin/env bash
# Round-trips more than 4 GiB through brevar with fast settings, twice:
#   1. through pipes: generator | brevar e -si -so | brevar d -si -so,
#      so that nothing touches the disk and the size is never stored;
#   2. by name: a file larger than 4 GiB is compressed into a file whose
#      header stores its 64-bit size, then restored into a file.
# Both results are compared with the generator's checksum. The data are
# the decimal numbers from 1 upwards, one per line: cheap to produce again
# for the checksum, and compressible without being trivial.
#
#   checks/huge-roundtrip.sh [path/to/brevar] [bytes]
#     defaults: build-release/brevar, 4.25 GiB; the work folder is
#     $HUGE_DIR or a fresh one under /tmp, and is removed at the end.
#     HUGE_PASSES="pipes" or "name" runs one pass only (two such runs side
#     by side use two cores).
set -eu
cd "$(dirname "$0")/.."
brevar=$(realpath "${1:-build-release/brevar}")
size=${2:-4563402752}
switches=(-a0 -mfhc4 -fb64 -d16)
passes=${HUGE_PASSES:-pipes name}
[ -x "$brevar" ] || { echo "no brevar binary at $brevar" >&2; exit 1; }

work=${HUGE_DIR:-$(mktemp -d /tmp/brevar-huge.XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
need_kb=$(( (2 * size + (1 << 30)) / 1024 ))
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "not enough room in $work: $((free_kb / 1048576)) GiB free, $((need_kb / 1048576)) GiB needed" >&2
  exit 1
fi

# No pipefail: seq ends by SIGPIPE once head has taken enough.
generate() { seq 1 10000000000 | head -c "$size"; }
checksum() { sha256sum | cut -d' ' -f1; }
failed=0

echo "== $size bytes, switches ${switches[*]}"
start=$SECONDS
expected=$(generate | checksum)
echo "generator checksum $expected ($((SECONDS - start)) s)"

if [[ " $passes " == *" pipes "* ]]; then
  start=$SECONDS
  generate | "$brevar" e -si -so "${switches[@]}" 2>"$work/e.err" \
    | "$brevar" d -si -so 2>"$work/d.err" | checksum > "$work/sum"
  status=("${PIPESTATUS[@]}")
  got=$(cat "$work/sum")
  if [ "${status[1]}" -ne 0 ] || [ "${status[2]}" -ne 0 ] || [ "$got" != "$expected" ]; then
    echo "pipes: FAILED (e exit ${status[1]}, d exit ${status[2]}, checksum $got)"
    cat "$work/e.err" "$work/d.err"
    failed=1
  else
    echo "pipes: ok ($((SECONDS - start)) s)"
  fi
fi

if [[ " $passes " == *" name "* ]]; then
  start=$SECONDS
  generate > "$work/big"
  "$brevar" e "$work/big" "$work/big.lzma" "${switches[@]}" 2>"$work/e.err" || { cat "$work/e.err"; failed=1; }
  rm -f "$work/big"
  # The header stores the size as 8 bytes, least significant first.
  stored=$(od -An -tu8 -j5 -N8 "$work/big.lzma" | tr -d ' ')
  "$brevar" d "$work/big.lzma" "$work/big.out" 2>"$work/d.err" || { cat "$work/d.err"; failed=1; }
  got=$(checksum < "$work/big.out")
  restored=$(stat -c %s "$work/big.out")
  packed=$(stat -c %s "$work/big.lzma")
  if [ "$stored" != "$size" ] || [ "$restored" != "$size" ] || [ "$got" != "$expected" ]; then
    echo "by name: FAILED (stored size $stored, restored $restored bytes, checksum $got)"
    failed=1
  else
    echo "by name: ok, $packed bytes compressed ($((SECONDS - start)) s)"
  fi
fi
exit $failed
