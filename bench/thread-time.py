#!/usr/bin/env python3
"""How the work of one run splits between its threads.

    bench/thread-time.py [--repeat N] -- build-release/brevar e FILE OUT

Runs the command N times and prints, per run, the wall time and each
thread's CPU time (user plus system), the process's first thread first.
With two threads that thread is the coder and the next one the match
finder's producer. A producer busy for nearly the whole wall time sets the
pace: then only a faster finder shortens the run, and the coder's share
shows how much room the coder has left.

The times are read from /proc every 10 ms while the command runs, so a
thread's last 10 ms may be missing; the wall time is taken around the run.
"""
import argparse
import os
import subprocess
import sys
import time


def thread_times(pid, seen):
    tick = os.sysconf('SC_CLK_TCK')
    try:
        tids = os.listdir(f'/proc/{pid}/task')
    except OSError:
        return
    for tid in tids:
        try:
            with open(f'/proc/{pid}/task/{tid}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        # utime and stime are fields 14 and 15 of the line, 12 and 13 here.
        seen[int(tid)] = (int(fields[11]) + int(fields[12])) / tick


def run_once(command):
    seen = {}
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    while child.poll() is None:
        thread_times(child.pid, seen)
        time.sleep(0.01)
    wall = time.monotonic() - start
    return child.returncode, wall, [seen[t] for t in sorted(seen)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--repeat', type=int, default=3)
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ['--'] else args.command
    if not command:
        parser.error('no command given')
    for _ in range(args.repeat):
        code, wall, threads = run_once(command)
        if code != 0:
            sys.exit(f'{command[0]} exited with {code}')
        shares = ' '.join(f'{t:.2f} s ({t / wall:.0%})' for t in threads)
        print(f'wall {wall:.2f} s  CPU {sum(threads):.2f} s  threads: {shares}')


if __name__ == '__main__':
    main()
