#!/usr/bin/env python3
"""Figures of the board's restore program (stub/unpack.c, unpack.elf).

Prints:
  - code size of brevar_unpack with every function it calls, and of the
    whole unpack program (code + read-only data, the raw image);
  - stack depth: the deepest the decoder went below its caller's stack
    pointer on the emulated board, over every run below, and the compiler's
    static figure (-fstack-usage, the frames of the deepest call chain);
  - work area for the default settings (lc 3, lp 0);
  - per corpus kind: emulated instructions per restored byte (an exact
    count, not a time), and the serial time saved by sending the compressed
    file in place of the plain one at the line settings uartrx programs
    (8 data bits, no parity, 1 stop bit: 10 bit times per byte), at the
    rates its divisor 217 gives with a 33.33 MHz and a 66.67 MHz UART clock.

Each corpus file (bench/make-corpus.sh builds them) is cut to --sample bytes
(the board's destination takes at most 10 MiB and its file area 4 MiB),
compressed with `brevar e` and its default settings, and restored on the
emulated ARMv4T board by build/tests/stub/unpack_board_run, which checks the
bytes against the original.

Usage: bench/board.py [--build DIR] [--corpus DIR] [--sample BYTES] [--only NAME,...]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RATES = (9600, 19200)
BITS_PER_BYTE = 10


def work_area(lc, lp):
    # One 16-bit probability per model: 1846 fixed ones, 768 per literal coder.
    return 2 * (1846 + (768 << (lc + lp)))


def code_sizes(build):
    elf = os.path.join(build, 'stub', 'unpack.elf')
    out = subprocess.run(['arm-none-eabi-nm', '-S', '--defined-only', elf],
                         capture_output=True, text=True, check=True).stdout
    decoder = 0
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in 'tT' and parts[3] != '_start':
            decoder += int(parts[1], 16)
    program = os.path.getsize(os.path.join(build, 'stub', 'unpack.bin'))
    return decoder, program


def static_stack(build):
    su = os.path.join(build, 'stub', 'unpack.su')
    frames = {}
    if os.path.exists(su):
        for line in open(su):
            m = re.match(r'.*:(\w+)\t(\d+)\t', line)
            if m:
                frames[m.group(1)] = int(m.group(2))
    # The deepest chain: brevar_unpack -> Length -> Tree -> Bit -> Normalise.
    chain = ['brevar_unpack', 'Length', 'Tree', 'Bit', 'Normalise']
    return sum(frames.get(f, 0) for f in chain) if frames else None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--build', default=os.path.join(ROOT, 'build'))
    ap.add_argument('--corpus', default=os.path.join(HERE, 'corpus'))
    ap.add_argument('--sample', type=int, default=1 << 20)
    ap.add_argument('--only', default='')
    args = ap.parse_args()

    brevar = os.path.join(args.build, 'brevar')
    runner = os.path.join(args.build, 'tests', 'stub', 'unpack_board_run')
    for path in (brevar, runner):
        if not os.path.exists(path):
            sys.exit(f'{path} is missing: build the project first')
    if not os.path.isdir(args.corpus) or not os.listdir(args.corpus):
        subprocess.run([os.path.join(HERE, 'make-corpus.sh'), args.corpus], check=True)

    decoder, program = code_sizes(args.build)
    print(f'code size, brevar_unpack and what it calls: {decoder} bytes')
    print(f'code size, whole unpack program (unpack.bin): {program} bytes')
    print(f'work area, default settings (lc 3, lp 0): {work_area(3, 0)} bytes'
          f' = 2 x (1846 + 768 x 2^(lc+lp))')

    names = sorted(os.listdir(args.corpus))
    if args.only:
        names = [n for n in names if n in args.only.split(',')]
    rows = []
    deepest = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name in names:
            plain = os.path.join(tmp, 'plain')
            packed = os.path.join(tmp, 'packed')
            with open(os.path.join(args.corpus, name), 'rb') as f:
                data = f.read(args.sample)
            with open(plain, 'wb') as f:
                f.write(data)
            subprocess.run([brevar, 'e', plain, packed], check=True, capture_output=True)
            r = subprocess.run([runner, packed, plain], capture_output=True, text=True)
            m = re.search(r'code (\d+) restored (\d+) instructions (\d+) stack (\d+) same (\d)', r.stdout)
            if r.returncode != 0 or not m or m.group(1) != '0' or m.group(5) != '1':
                sys.exit(f'{name}: the board did not restore it: {r.stdout}{r.stderr}')
            instructions, stack = int(m.group(3)), int(m.group(4))
            deepest = max(deepest, stack)
            rows.append((name, len(data), os.path.getsize(packed), instructions))

    print(f'stack depth, emulated (deepest over the runs): {deepest} bytes')
    s = static_stack(args.build)
    if s is not None:
        print(f'stack depth, compiler frames of the deepest chain: {s} bytes')
    print()
    head = f'{"kind":<18} {"plain":>9} {"packed":>9} {"ratio":>6} {"instr/byte":>10}'
    for rate in RATES:
        head += f' {"plain s@" + str(rate):>14} {"packed s":>9} {"saved s":>8}'
    print(head)
    for name, plain, packed, instructions in rows:
        line = f'{name:<18} {plain:>9} {packed:>9} {packed / plain:>6.3f} {instructions / plain:>10.1f}'
        for rate in RATES:
            tp = plain * BITS_PER_BYTE / rate
            tc = packed * BITS_PER_BYTE / rate
            line += f' {tp:>14.1f} {tc:>9.1f} {tp - tc:>8.1f}'
        print(line)


if __name__ == '__main__':
    main()
