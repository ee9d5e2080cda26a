#!/usr/bin/env python3
"""Times two or more commands in turn, one run of each per round, so that a machine whose load
or disk state drifts during the measurement weighs on all of them alike (hyperfine runs every
run of one command before the next). Prints each command's median and its ratio to the last
command, the baseline.

  interleave.py ROUNDS [--prepare COMMAND] NAME=COMMAND... BASELINE=COMMAND

COMMAND is split into words as a POSIX shell would and run without a shell (as hyperfine -N
does), its output thrown away; --prepare runs through /bin/sh before every timed run (not
timed), for example bench/restore.sh to put a fresh copy of a mail folder in place.
"""
import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time


DEVNULL = os.open(os.devnull, os.O_WRONLY)


def run(words):
    # posix_spawn costs about what hyperfine's own start of a program costs.
    program = shutil.which(words[0]) or words[0]
    child = os.posix_spawn(program, words, os.environ,
                           file_actions=[(os.POSIX_SPAWN_DUP2, DEVNULL, 1)])
    _, status = os.waitpid(child, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(words)} failed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rounds", type=int)
    parser.add_argument("--prepare")
    parser.add_argument("commands", nargs="+", metavar="NAME=COMMAND")
    args = parser.parse_args()
    if len(args.commands) < 2 or any("=" not in c for c in args.commands):
        parser.error("give at least two NAME=COMMAND, the baseline last")
    named = [(name, shlex.split(command))
             for name, command in (c.split("=", 1) for c in args.commands)]
    times = {name: [] for name, _ in named}
    for round_number in range(args.rounds):
        # Who goes first alternates, so neither always follows the other's writes.
        order = named if round_number % 2 == 0 else list(reversed(named))
        for name, command in order:
            if args.prepare:
                subprocess.run(args.prepare, shell=True, check=True, stdout=subprocess.DEVNULL)
            start = time.perf_counter()
            run(command)
            times[name].append(time.perf_counter() - start)
    baseline = statistics.median(times[named[-1][0]])
    for name, _ in named:
        median = statistics.median(times[name])
        print(f"{name}: median {median * 1000:.1f} ms over {args.rounds} rounds, "
              f"{median / baseline:.2f}x {named[-1][0]}")


if __name__ == "__main__":
    sys.exit(main())
