#!/usr/bin/env bash
# What `dornvex-cli launch` adds before the game starts when there is nothing to change: `launch
# native -- true` in a game folder whose kvz.exe already holds the screen's size, against `true`
# alone, on a private headless X server (warm page cache). The goal: at most 10 ms added (the
# difference of the medians). The files are checked untouched afterwards.
#   bash bench/launch_bench.sh [build-dir]       (default: build/release)
#   RUNS=n (default 200)
bench_targets=dornvex-cli
source "$(dirname "$0")/prepare.sh"
cli=$build/cli/dornvex-cli
screen=1280x800

python3 -c "
import os, sys
sys.path.insert(0, '$root/tests/support')
from game import WIDTH_OFFSET, HEIGHT_OFFSET, SITE_END
data = bytearray(os.urandom(SITE_END + 4096))
width, height = map(int, '$screen'.split('x'))
data[WIDTH_OFFSET:WIDTH_OFFSET + 2] = width.to_bytes(2, 'little')
data[HEIGHT_OFFSET:HEIGHT_OFFSET + 2] = height.to_bytes(2, 'little')
open('kvz.exe', 'wb').write(data)
open('kvz.bak', 'wb').write(data)
"
before=$(stat -c '%Y.%y %s' kvz.exe kvz.bak; sha256sum kvz.exe kvz.bak)

"$root/tests/support/with_xvfb.sh" --screen "$screen" bash -c '
  set -euo pipefail
  cli=$1 root=$2
  # The wrapper must start the game and say nothing when there is nothing to do.
  [[ -z $("$cli" launch native -- true 2>&1) ]] || { echo "launch said something" >&2; exit 1; }
  echo "== launch native -- true vs true, kvz.exe already at the screen'"'"'s size: ${RUNS:-200} runs, times in ms"
  python3 "$root/bench/interleave.py" --runs "${RUNS:-200}" --warmup 5 --export-json launch.json \
    "true" "true" "launch native -- true" "\"$cli\" launch native -- true"
  python3 "$root/bench/summary.py" launch.json
  python3 -c "
import json, statistics
r = {x[\"command\"]: statistics.median(x[\"times\"]) * 1000 for x in json.load(open(\"launch.json\"))[\"results\"]}
added = r[\"launch native -- true\"] - r[\"true\"]
print(f\"  added by launch (difference of the medians): {added:.2f} ms (goal: at most 10 ms)\")
"' _ "$cli" "$root"

after=$(stat -c '%Y.%y %s' kvz.exe kvz.bak; sha256sum kvz.exe kvz.bak)
[[ $before == "$after" ]] || { echo "launch wrote to the game's files" >&2; exit 1; }
echo "  kvz.exe and kvz.bak untouched (times and bytes)"
