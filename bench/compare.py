#!/usr/bin/env python3
"""Side-by-side benchmark of brevar against general-purpose compressors.

For every corpus file and every coder it measures the compressed size, the
CPU time (user plus system, all threads), wall time and peak RSS of
compression and of decompression (one process per step; times from the
kernel's accounting in microseconds), checks that every brevar output
restores exactly, and prints per-file rows, corpus totals and the target
ratios:

  1. brevar e (defaults) CPU        / zstd -19 CPU        (target <= 1.0)
  2. brevar d CPU                   / gzip -d CPU         (target <= 1.8)
  3. brevar e -a0 -mfhc4 -fb32 CPU  / gzip -9 CPU         (target <= 1.0)
  4. peak RSS of brevar e (<= 92 MB) and brevar d (<= 12 MB)

and with --threads (e uses two threads by default on two or more cores):

  5. default e wall and CPU, two threads / one  (wall <= 0.62, CPU <= 1.15)
  6. fast mode wall, two threads / one           (<= 0.85)
  7. -f86 e wall, two threads / one              (<= 0.62)
  8. default e wall / zstd -19 -T2 wall          (<= 0.55)
  9. peak RSS of default e with two threads      (<= 96 MB)

and a check of the machine, before and after: how fast two CPU-bound
processes run at once against one alone.

With --threads it also prints the CPU targets of the encoder work (the gate
is the corpus as one file, --whole; per-kind ratios are printed beside it):

  10. fast mode, one thread, CPU / gzip -9 CPU            (<= 0.85, moonshot <= 0.70)
  11. every mode's second thread pays: wall two / one <= 0.85, or CPU two
      / one <= 1.05 (-a0, -a1, default, fast, -f86; fast moonshot wall <= 0.75)
  12. default e, one thread, CPU / zstd -19 CPU            (<= 0.75, moonshot <= 0.65)
  13. default e, two threads, wall / zstd -19 -T2 wall     (<= 0.50 per kind and on
      the mix, moonshot <= 0.45; on the whole file only reported, since zstd
      splits a file over 32 MB into independent jobs)
  14. peak RSS of default e                                (<= 96 MB)

Usage: bench/compare.py [--brevar PATH] [--baseline PATH] [--corpus DIR] [--only NAME,...]
                        [--repeat N] [--threads] [--decode] [--mix] [--whole] [--cmp]

With --repeat N every step runs N times, in rounds across the coders, and
the median CPU and wall times count (peak RSS: the largest seen).
--baseline adds another brevar binary (an older build) as the coder
'brevar-base', so that a change is measured against it in the same run.
--decode times restoring only: every file is packed once (default e, e -f86
and gzip -9), then brevar d, brevar d -f86 (the single-call in-memory
decoder), gzip -d and, with --baseline, the baseline's d and d -f86 restore
the same packed files in rounds; the table gives each kind's CPU time
against the baseline and against gzip -d.
--mix times one 12 MB file in place of the corpus: the first 4 MB of its
English text, of its executables and of its C headers, one after the other
(the workload the two-thread targets were first measured on).
--whole times the corpus as one file (its files one after the other, in
name order), where windows wrap, chains run deep and zstd -T2 splits.
--cmp times nothing: it compresses the corpus as one file with --brevar and
with --baseline in every setting whose bytes must not change (default, fast
and -a1, each with -mt1 and -mt2, and -f86) and compares the outputs with
cmp; any difference fails the run.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def coders(brevar, baseline, threads):
    # name -> (compress(src, dst) command builder, decompress(src, dst))
    table = {
        'brevar': (lambda s, d: ([brevar, 'e', s, d], None, None),
                   lambda s, d: ([brevar, 'd', s, d], None, None)),
        'brevar-fast': (lambda s, d: ([brevar, 'e', '-a0', '-mfhc4', '-fb32', s, d], None, None),
                        lambda s, d: ([brevar, 'd', s, d], None, None)),
        'gzip-9': (lambda s, d: (['gzip', '-9', '-c'], s, d),
                   lambda s, d: (['gzip', '-d', '-c'], s, d)),
        'bzip2-9': (lambda s, d: (['bzip2', '-9', '-c'], s, d),
                    lambda s, d: (['bzip2', '-d', '-c'], s, d)),
        'zstd-19': (lambda s, d: (['zstd', '-19', '-q', '-c', '--single-thread'], s, d),
                    lambda s, d: (['zstd', '-d', '-q', '-c'], s, d)),
    }
    if threads:
        # The same settings on one thread, the in-memory mode both ways, and
        # zstd on two threads: the two-thread modes against their own
        # one-thread runs and a two-thread peer.
        table['brevar-mt1'] = (lambda s, d: ([brevar, 'e', '-mt1', s, d], None, None),
                               lambda s, d: ([brevar, 'd', s, d], None, None))
        table['brevar-fast-mt1'] = (
            lambda s, d: ([brevar, 'e', '-mt1', '-a0', '-mfhc4', '-fb32', s, d], None, None),
            lambda s, d: ([brevar, 'd', s, d], None, None))
        # Fast mode defaults to one thread; its second thread, asked for,
        # shows why.
        table['brevar-fast-mt2'] = (
            lambda s, d: ([brevar, 'e', '-mt2', '-a0', '-mfhc4', '-fb32', s, d], None, None),
            lambda s, d: ([brevar, 'd', s, d], None, None))
        table['brevar-f86'] = (lambda s, d: ([brevar, 'e', '-f86', s, d], None, None),
                               lambda s, d: ([brevar, 'd', '-f86', s, d], None, None))
        table['brevar-f86-mt1'] = (lambda s, d: ([brevar, 'e', '-f86', '-mt1', s, d], None, None),
                                   lambda s, d: ([brevar, 'd', '-f86', s, d], None, None))
        table['zstd-19-T2'] = (lambda s, d: (['zstd', '-19', '-q', '-c', '-T2'], s, d),
                               lambda s, d: (['zstd', '-d', '-q', '-c'], s, d))
        # The other parsers with their default finders, at the default
        # thread count and on one thread: every mode's second thread must
        # pay for itself.
        for a in ('-a0', '-a1'):
            for suffix, extra in (('', []), ('-mt1', ['-mt1'])):
                table['brevar' + a + suffix] = (
                    lambda s, d, a=a, extra=extra: ([brevar, 'e', a] + extra + [s, d], None, None),
                    lambda s, d: ([brevar, 'd', s, d], None, None))
    if baseline:
        table['brevar-base'] = (lambda s, d: ([baseline, 'e', s, d], None, None),
                                lambda s, d: ([baseline, 'd', s, d], None, None))
        table['brevar-base-fast'] = (
            lambda s, d: ([baseline, 'e', '-a0', '-mfhc4', '-fb32', s, d], None, None),
            lambda s, d: ([baseline, 'd', s, d], None, None))
    return table


def timed(cmd, stdin_path=None, stdout_path=None):
    """Runs cmd; returns (CPU seconds, wall seconds, peak RSS in KB). CPU time
    is user plus system time of all threads, from the kernel's accounting of
    the child: their sum is exact to the microsecond, while the split between
    them is sampled per clock tick, too coarse for runs of a few
    milliseconds. /usr/bin/time, which only waits, measures the peak RSS (the
    child's own count would include the forked benchmark's pages)."""
    with tempfile.NamedTemporaryFile('r', suffix='.time') as tf, \
            open(stdin_path or os.devnull, 'rb') as fin, \
            open(stdout_path or os.devnull, 'wb') as fout:
        start = time.monotonic()
        p = subprocess.Popen(['/usr/bin/time', '-o', tf.name, '-f', '%M'] + cmd,
                             stdin=fin, stdout=fout, stderr=subprocess.PIPE)
        err = p.stderr.read()
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.monotonic() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit('failed: %s\n%s' % (' '.join(cmd), err.decode(errors='replace')))
        rss = int(tf.read().split()[-1])
    return usage.ru_utime + usage.ru_stime, wall, rss


# A loop that needs nothing but a core: the interpreter and its data stay in
# the core's own caches.
SPIN = 'x = 0\nfor i in range(6000000):\n    x += i * i\n'


def core_check():
    """The wall time of two SPIN processes at once over that of one alone
    (best of three each): near 1.0 when the two CPUs are cores of their own;
    well above when they share one core or the host is busy, and then no
    two-thread ratio can come out well. Virtual machines may change this from
    one minute to the next, so --threads prints it before and after."""
    def run(n):
        start = time.monotonic()
        procs = [subprocess.Popen([sys.executable, '-c', SPIN]) for _ in range(n)]
        for p in procs:
            p.wait()
        return time.monotonic() - start
    alone = min(run(1) for _ in range(3))
    both = min(run(2) for _ in range(3))
    return both / alone


def decode_bench(args, files):
    """Restoring only, against gzip -d and the baseline (see --decode)."""
    brevar = os.path.abspath(args.brevar)
    base = os.path.abspath(args.baseline) if args.baseline else ''
    # name -> (packed form, restore command taking (src, dst) -> (cmd, stdin, stdout))
    table = {
        'brevar': ('lzma', lambda s, d: ([brevar, 'd', s, d], None, None)),
        'brevar-f86': ('f86', lambda s, d: ([brevar, 'd', '-f86', s, d], None, None)),
        'gzip-9': ('gz', lambda s, d: (['gzip', '-d', '-c'], s, d)),
    }
    if base:
        table['brevar-base'] = ('lzma', lambda s, d: ([base, 'd', s, d], None, None))
        table['brevar-base-f86'] = ('f86', lambda s, d: ([base, 'd', '-f86', s, d], None, None))
    work = tempfile.mkdtemp(prefix='brevar-bench-')
    restored = os.path.join(work, 'restored')
    print('%-18s %-16s %9s %9s %8s' % ('file', 'coder', 'dec-cpu', 'dec-wall', 'dec-MB'))
    totals = {n: [0.0, 0.0, 0] for n in table}
    per_file = {}
    for f in files:
        src = os.path.join(args.corpus, f)
        packed = {'lzma': os.path.join(work, 'p.lzma'), 'f86': os.path.join(work, 'p.f86'),
                  'gz': os.path.join(work, 'p.gz')}
        quiet = {'check': True, 'stdout': subprocess.DEVNULL, 'stderr': subprocess.DEVNULL}
        subprocess.run([brevar, 'e', src, packed['lzma']], **quiet)
        subprocess.run([brevar, 'e', '-f86', src, packed['f86']], **quiet)
        with open(src, 'rb') as fin, open(packed['gz'], 'wb') as fout:
            subprocess.run(['gzip', '-9', '-c'], stdin=fin, stdout=fout, check=True)
        runs = {n: [] for n in table}
        for _ in range(max(args.repeat, 1)):
            for n, (form, restore) in table.items():
                cmd, i, o = restore(packed[form], restored)
                runs[n].append(timed(cmd, i, o))
                if subprocess.run(['cmp', '-s', src, restored]).returncode:
                    sys.exit('RESTORE MISMATCH: %s with %s' % (f, n))
                os.remove(restored)
        per_file[f] = {}
        for n in table:
            cpu = statistics.median(r[0] for r in runs[n])
            wall = statistics.median(r[1] for r in runs[n])
            rss = max(r[2] for r in runs[n])
            per_file[f][n] = cpu
            t = totals[n]
            t[0] += cpu; t[1] += wall; t[2] = max(t[2], rss)
            print('%-18s %-16s %9.4f %9.4f %8.1f' % (f, n, cpu, wall, rss / 1024), flush=True)
    subprocess.run(['rm', '-rf', work])
    print()
    print('%-18s %12s %12s %12s' % ('file', 'd / base', 'd-f86 / base', 'd / gzip -d'))

    def r(a, b):
        return a / b if b > 0 else float('nan')
    for f in files + ['TOTAL']:
        row = per_file[f] if f != 'TOTAL' else {n: totals[n][0] for n in table}
        print('%-18s %12.3f %12.3f %12.3f' % (
            f, r(row['brevar'], row.get('brevar-base', 0)),
            r(row['brevar-f86'], row.get('brevar-base-f86', 0)), r(row['brevar'], row['gzip-9'])))
    print()
    print('2. decompression CPU / gzip -d CPU        : %.3f (target <= 1.8)' %
          r(totals['brevar'][0], totals['gzip-9'][0]))
    print('4. peak RSS of brevar d: %.1f MB (target <= 12)' % (totals['brevar'][2] / 1024))


def make_mix(corpus):
    """The folder holding only the mixed file, built from the corpus."""
    folder = os.path.join(corpus, '.mix')
    os.makedirs(folder, exist_ok=True)
    mix = os.path.join(folder, 'mix.bin')
    if not os.path.exists(mix):
        with open(mix + '.part', 'wb') as out:
            for name in ('english.txt', 'executables.bin', 'headers.h'):
                with open(os.path.join(corpus, name), 'rb') as f:
                    out.write(f.read(4000000))
        os.rename(mix + '.part', mix)
    return folder


def make_whole(corpus):
    """The folder holding only the corpus as one file."""
    folder = os.path.join(corpus, '.whole')
    os.makedirs(folder, exist_ok=True)
    whole = os.path.join(folder, 'corpus.bin')
    names = sorted(f for f in os.listdir(corpus) if not f.startswith('.'))
    expected = sum(os.path.getsize(os.path.join(corpus, f)) for f in names)
    if not os.path.exists(whole) or os.path.getsize(whole) != expected:
        with open(whole + '.part', 'wb') as out:
            for name in names:
                with open(os.path.join(corpus, name), 'rb') as f:
                    while True:
                        chunk = f.read(1 << 20)
                        if not chunk:
                            break
                        out.write(chunk)
        os.rename(whole + '.part', whole)
    return folder


# The settings whose output must stay byte for byte the same as the
# baseline's, on input large enough to wrap windows and run chains deep.
CMP_SETTINGS = [
    [], ['-mt1'], ['-mt2'],
    ['-a0', '-mfhc4', '-fb32', '-mt1'], ['-a0', '-mfhc4', '-fb32', '-mt2'],
    ['-a1', '-mt1'], ['-a1', '-mt2'],
    ['-f86'],
]


def cmp_outputs(brevar, baseline, src):
    """Compresses src with both binaries in every CMP_SETTINGS setting and
    compares the outputs; returns the number of differing settings."""
    work = tempfile.mkdtemp(prefix='brevar-cmp-')
    bad = 0
    try:
        for setting in CMP_SETTINGS:
            outs = []
            for tag, exe in (('new', brevar), ('base', baseline)):
                out = os.path.join(work, tag)
                subprocess.run([exe, 'e'] + setting + [src, out], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                outs.append(out)
            same = subprocess.run(['cmp', '-s'] + outs).returncode == 0
            bad += not same
            print('%-8s e %-26s %12d bytes' % ('same' if same else 'DIFFERS', ' '.join(setting),
                                              os.path.getsize(outs[0])), flush=True)
    finally:
        subprocess.run(['rm', '-rf', work])
    return bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--brevar', default=os.path.join(HERE, '..', 'build-release', 'brevar'))
    ap.add_argument('--baseline', default='',
                    help="another brevar binary, timed as the coder 'brevar-base'")
    ap.add_argument('--corpus', default=os.path.join(HERE, 'corpus'))
    ap.add_argument('--only', default='')
    ap.add_argument('--threads', action='store_true',
                    help='also time the one-thread runs, -f86 and zstd -19 -T2 (targets 5-9)')
    ap.add_argument('--repeat', type=int, default=1,
                    help='runs per step, taken in turn across the coders; the median counts')
    ap.add_argument('--decode', action='store_true',
                    help='time restoring only, against gzip -d and the baseline, per kind')
    ap.add_argument('--mix', action='store_true',
                    help='one 12 MB file in place of the corpus: 4 MB each of its English '
                         'text, executables and C headers')
    ap.add_argument('--whole', action='store_true',
                    help='the corpus as one file (the gate for the CPU targets)')
    ap.add_argument('--cmp', action='store_true',
                    help='compare every output on the corpus as one file with --baseline\'s, '
                         'byte for byte, in every setting that must not change; times nothing')
    args = ap.parse_args()

    subprocess.run([os.path.join(HERE, 'make-corpus.sh'), args.corpus], check=True,
                   stdout=subprocess.DEVNULL)
    if args.cmp:
        if not args.baseline:
            sys.exit('--cmp needs --baseline')
        folder = make_whole(args.corpus)
        bad = cmp_outputs(os.path.abspath(args.brevar), os.path.abspath(args.baseline),
                          os.path.join(folder, 'corpus.bin'))
        print('%d of %d settings differ' % (bad, len(CMP_SETTINGS)))
        sys.exit(1 if bad else 0)
    if args.mix:
        args.corpus = make_mix(args.corpus)
    elif args.whole:
        args.corpus = make_whole(args.corpus)
    files = sorted(f for f in os.listdir(args.corpus) if not f.startswith('.'))
    if args.decode:
        if args.only:
            files = [f for f in files if f in args.only.split(',')]
        decode_bench(args, files)
        return
    check_before = core_check() if args.threads else None
    table = coders(os.path.abspath(args.brevar),
                   os.path.abspath(args.baseline) if args.baseline else '', args.threads)
    names = [n for n in table if not args.only or n in args.only.split(',')]
    totals = {n: [0, 0.0, 0, 0.0, 0, 0.0, 0.0] for n in names}  # size, cu, crss, du, drss, cw, dw
    raw_total = 0
    per_file = {}  # file -> coder -> (cpu, wall)
    work = tempfile.mkdtemp(prefix='brevar-bench-')
    print('%-18s %-12s %12s %7s %9s %9s %8s %9s %9s %8s' %
          ('file', 'coder', 'size', 'ratio', 'comp-cpu', 'comp-wall', 'comp-MB',
           'dec-cpu', 'dec-wall', 'dec-MB'))
    for f in files:
        src = os.path.join(args.corpus, f)
        raw = os.path.getsize(src)
        raw_total += raw
        runs = {n: [] for n in names}
        # Rounds across the coders rather than one coder's runs back to
        # back, so that a slow spell of a shared machine hits them alike.
        for _ in range(max(args.repeat, 1)):
            for n in names:
                comp, dec = table[n]
                packed = os.path.join(work, n + '.packed')
                restored = os.path.join(work, 'restored')
                cmd, i, o = comp(src, packed)
                cu, cw, crss = timed(cmd, i, o)
                cmd, i, o = dec(packed, restored)
                du, dw, drss = timed(cmd, i, o)
                if n.startswith('brevar') and subprocess.run(['cmp', '-s', src, restored]).returncode:
                    sys.exit('RESTORE MISMATCH: %s with %s' % (f, n))
                runs[n].append((cu, crss, du, drss, cw, dw))
        for n in names:
            size = os.path.getsize(os.path.join(work, n + '.packed'))
            cu = statistics.median(r[0] for r in runs[n])
            du = statistics.median(r[2] for r in runs[n])
            crss = max(r[1] for r in runs[n])
            drss = max(r[3] for r in runs[n])
            cw = statistics.median(r[4] for r in runs[n])
            dw = statistics.median(r[5] for r in runs[n])
            per_file.setdefault(f, {})[n] = (cu, cw)
            t = totals[n]
            t[0] += size; t[1] += cu; t[2] = max(t[2], crss); t[3] += du; t[4] = max(t[4], drss)
            t[5] += cw; t[6] += dw
            print('%-18s %-12s %12d %7.4f %9.2f %9.2f %8.1f %9.2f %9.2f %8.1f' %
                  (f, n, size, size / max(raw, 1), cu, cw, crss / 1024, du, dw, drss / 1024),
                  flush=True)
    print()
    print('TOTAL (%d bytes in %d files)' % (raw_total, len(files)))
    for n in names:
        t = totals[n]
        print('%-31s %12d %7.4f %9.2f %9.2f %8.1f %9.2f %9.2f %8.1f' %
              (n, t[0], t[0] / raw_total, t[1], t[5], t[2] / 1024, t[3], t[6], t[4] / 1024))
    print()

    def ratio(a, ai, b, bi):
        if a in totals and b in totals and totals[b][bi] > 0:
            return totals[a][ai] / totals[b][bi]
        return float('nan')
    print('1. default compression CPU / zstd -19 CPU : %.3f (target <= 1.0); size ratio %.3f' %
          (ratio('brevar', 1, 'zstd-19', 1), ratio('brevar', 0, 'zstd-19', 0)))
    print('2. decompression CPU / gzip -d CPU        : %.3f (target <= 1.8)' %
          ratio('brevar', 3, 'gzip-9', 3))
    print('3. fast mode CPU / gzip -9 CPU            : %.3f (target <= 1.0); size ratio %.3f' %
          (ratio('brevar-fast', 1, 'gzip-9', 1), ratio('brevar-fast', 0, 'gzip-9', 0)))
    if 'brevar-base' in totals:
        print('   against the baseline: compression CPU %.3f, decompression CPU %.3f' %
              (ratio('brevar', 1, 'brevar-base', 1), ratio('brevar', 3, 'brevar-base', 3)))
    if 'brevar' in totals:
        print('4. peak RSS: compression %.1f MB (target <= 92), decompression %.1f MB (target <= 12)' %
              (totals['brevar'][2] / 1024, totals['brevar'][4] / 1024))
    if 'brevar-mt1' in totals:
        # Wall time is index 5, CPU index 1.
        print('5. default e, two threads / one: wall %.3f (target <= 0.62), CPU %.3f (target <= 1.15)' %
              (ratio('brevar', 5, 'brevar-mt1', 5), ratio('brevar', 1, 'brevar-mt1', 1)))
        print('6. fast mode, two threads / one: wall %.3f (target <= 0.85), CPU %.3f' %
              (ratio('brevar-fast', 5, 'brevar-fast-mt1', 5), ratio('brevar-fast', 1, 'brevar-fast-mt1', 1)))
        print('7. -f86 e, two threads / one   : wall %.3f (target <= 0.62), CPU %.3f' %
              (ratio('brevar-f86', 5, 'brevar-f86-mt1', 5), ratio('brevar-f86', 1, 'brevar-f86-mt1', 1)))
        print('8. default e wall / zstd -19 -T2 wall: %.3f (target <= 0.55)' %
              ratio('brevar', 5, 'zstd-19-T2', 5))
        if 'brevar' in totals:
            print('9. peak RSS of default e with two threads: %.1f MB (target <= 96)' %
                  (totals['brevar'][2] / 1024))
    if 'brevar-mt1' in totals:
        print_cpu_targets(totals, per_file, files, args.whole)
    if check_before is not None:
        print('two CPUs at once, against one alone (1.0: separate cores): %.2f before, %.2f after'
              % (check_before, core_check()))
    subprocess.run(['rm', '-rf', work])


def print_cpu_targets(totals, per_file, files, whole):
    """Targets 10-14 on the total, then their ratios per kind (file)."""
    def r(a, b):
        return a / b if b > 0 else float('nan')
    # Each target: (label, coder, peer, 0 for CPU or 1 for wall).
    pairs = [
        ('fast-1t cpu/gzip-9', 'brevar-fast-mt1', 'gzip-9', 0),
        ('fast wall 2t/1t', 'brevar-fast', 'brevar-fast-mt1', 1),
        ('fast cpu 2t/1t', 'brevar-fast', 'brevar-fast-mt1', 0),
        ('fast -mt2 wall/1t', 'brevar-fast-mt2', 'brevar-fast-mt1', 1),
        ('def-1t cpu/zstd-19', 'brevar-mt1', 'zstd-19', 0),
        ('def wall/zstd-T2', 'brevar', 'zstd-19-T2', 1),
    ]
    tot = {n: (totals[n][1], totals[n][5]) for n in totals}
    print()
    print('10. fast mode, one thread, CPU / gzip -9 CPU: %.3f (target <= 0.85, moonshot <= 0.70)' %
          r(tot.get('brevar-fast-mt1', (0, 0))[0], tot.get('gzip-9', (0, 0))[0]))
    print('11. second thread, two / one (pays when wall <= 0.85 or CPU <= 1.05):')
    for label, two, one in (('-a0', 'brevar-a0', 'brevar-a0-mt1'),
                            ('-a1', 'brevar-a1', 'brevar-a1-mt1'),
                            ('default (-a2)', 'brevar', 'brevar-mt1'),
                            ('fast', 'brevar-fast', 'brevar-fast-mt1'),
                            ('fast -mt2', 'brevar-fast-mt2', 'brevar-fast-mt1'),
                            ('-f86', 'brevar-f86', 'brevar-f86-mt1')):
        if two in tot and one in tot:
            w = r(tot[two][1], tot[one][1])
            c = r(tot[two][0], tot[one][0])
            print('    %-14s wall %.3f, CPU %.3f: %s%s' % (
                label, w, c, 'pays' if w <= 0.85 or c <= 1.05 else 'DOES NOT PAY',
                ' (fast moonshot: wall <= 0.75)' if label.startswith('fast') else ''))
    print('12. default e, one thread, CPU / zstd -19 CPU: %.3f (target <= 0.75, moonshot <= 0.65)' %
          r(tot.get('brevar-mt1', (0, 0))[0], tot.get('zstd-19', (0, 0))[0]))
    print('13. default e, two threads, wall / zstd -19 -T2 wall: %.3f (target <= 0.50, moonshot <= 0.45%s)' %
          (r(tot.get('brevar', (0, 0))[1], tot.get('zstd-19-T2', (0, 0))[1]),
           '; on the whole file only reported: zstd splits it into two jobs' if whole else ''))
    if 'brevar' in totals:
        print('14. peak RSS of default e: %.1f MB (target <= 96)' % (totals['brevar'][2] / 1024))
    if len(files) > 1:
        print()
        print('%-18s' % 'per kind' + ''.join(' %19s' % p[0] for p in pairs))
        for f in files:
            pf = per_file.get(f, {})
            cells = []
            for _, a, b, i in pairs:
                cells.append(r(pf[a][i], pf[b][i]) if a in pf and b in pf else float('nan'))
            print('%-18s' % f + ''.join(' %19.3f' % c for c in cells))


if __name__ == '__main__':
    main()
