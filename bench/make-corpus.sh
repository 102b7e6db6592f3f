#!/usr/bin/env bash
# Builds the mixed benchmark corpus (about 60 MB) from files that ship with the
# machine, plus generated random bytes and byte runs. Nothing here is
# committed: the corpus is rebuilt on demand into the folder given (default
# bench/corpus, which git ignores).
set -eu
out=${1:-$(dirname "$0")/corpus}
mkdir -p "$out"

# English text: the plain-text documents of the installed packages.
[ -s "$out/english.txt" ] || \
  find /usr/share/doc /usr/share/common-licenses -type f \( -name 'copyright' -o -name '*.txt' -o -name 'README*' -o -name 'NEWS' \) \
    ! -name '*.gz' 2>/dev/null | LC_ALL=C sort | xargs -r cat 2>/dev/null | head -c 12000000 > "$out/english.txt"
# C and C++ headers.
[ -s "$out/headers.h" ] || \
  find /usr/include/c++ /usr/include/linux /usr/include/x86_64-linux-gnu -type f 2>/dev/null | LC_ALL=C sort \
    | xargs -r cat 2>/dev/null | head -c 14000000 > "$out/headers.h"
# Python sources.
[ -s "$out/python.py" ] || \
  find /usr/lib/python3* -name '*.py' 2>/dev/null | LC_ALL=C sort | xargs -r cat 2>/dev/null | head -c 10000000 > "$out/python.py"
# x86-64 executables.
[ -s "$out/executables.bin" ] || \
  find /usr/bin -maxdepth 1 -type f -size +100k 2>/dev/null | LC_ALL=C sort | head -n 60 | xargs -r cat 2>/dev/null \
    | head -c 12000000 > "$out/executables.bin"
# Man pages in troff.
[ -s "$out/manpages.troff" ] || \
  find /usr/share/man/man1 /usr/share/man/man3 -name '*.gz' 2>/dev/null | LC_ALL=C sort | xargs -r gzip -dc 2>/dev/null \
    | head -c 8000000 > "$out/manpages.troff"
# A structured text database.
[ -s "$out/dpkg-status.txt" ] || cp /var/lib/dpkg/status "$out/dpkg-status.txt"
# 2 MB of random bytes, the same every time.
[ -s "$out/random.bin" ] || \
  python3 -c 'import random,sys; r=random.Random(20261216); sys.stdout.buffer.write(r.randbytes(2*1024*1024))' > "$out/random.bin"
# Long runs of single bytes, of varying length.
[ -s "$out/runs.bin" ] || \
  python3 -c '
import random,sys
r=random.Random(7); out=bytearray()
while len(out) < 4*1024*1024:
    out += bytes([r.getrandbits(8)]) * r.randint(1, 70000)
sys.stdout.buffer.write(out[:4*1024*1024])' > "$out/runs.bin"

du -cb "$out"/* | tail -1
