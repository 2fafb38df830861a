"""Times shell commands fairly on a machine whose disk others share: round by round, with the
commands in a fresh random order each round and an untimed preparing command before each run,
so a slow spell of the disk falls on all commands alike rather than on whichever ran then.
(hyperfine runs all of one command before the next.) The time to start a shell is measured
and taken off. Writes hyperfine's JSON layout (results: command, times in seconds), which
summary.py prints.

    python3 interleave.py --runs N [--warmup W] [--prepare CMD] --export-json FILE \\
        NAME COMMAND [NAME COMMAND ...]
"""
import argparse
import json
import random
import statistics
import subprocess
import sys
import time


def timed(command):
    start = time.perf_counter()
    subprocess.run(["/bin/sh", "-c", command], check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, required=True)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--prepare", default=":")
    parser.add_argument("--export-json", required=True)
    parser.add_argument("pairs", nargs="+")
    args = parser.parse_args()
    if len(args.pairs) % 2:
        parser.error("commands come as NAME COMMAND pairs")
    commands = dict(zip(args.pairs[::2], args.pairs[1::2]))

    shell = statistics.median(timed(":") for _ in range(20))
    times = {name: [] for name in commands}
    for round_number in range(args.warmup + args.runs):
        order = list(commands)
        random.shuffle(order)
        for name in order:
            subprocess.run(["/bin/sh", "-c", args.prepare], check=True)
            elapsed = max(timed(commands[name]) - shell, 0.0)
            if round_number >= args.warmup:
                times[name].append(elapsed)
        print(".", end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    with open(args.export_json, "w") as out:
        json.dump({"results": [{"command": name, "times": times[name]} for name in commands]}, out)


main()
