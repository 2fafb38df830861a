#!/usr/bin/env bash
# Times `dornvex-cli set` and `status` in a game folder that holds 20,000 other files beside the
# game against the same in a folder holding only the game's files: what a command does per name
# must not grow with the folder. The four commands take turns (bench/interleave.py), each run
# starting with nothing left to write back. The goal: each within 1.2x of the small folder's
# median. Each command's output is checked before and after the runs.
#   bash bench/folder_bench.sh [build-dir]       (default: build/release)
#   RUNS=n (default 30); OTHERS=n other files (default 20000); BASELINE=path/to/an/older/dornvex-cli
#   adds that build's commands to the same runs.
bench_targets=dornvex-cli
source "$(dirname "$0")/prepare.sh"
cli=$build/cli/dornvex-cli
baseline=${BASELINE:+$(realpath "$BASELINE")}
others=${OTHERS:-20000}

mkdir small large
head -c 6M /dev/urandom >small/kvz.exe
cp small/kvz.exe large/kvz.exe
# Names of the game's kind (sorted before and after kvz.*, some of its case) and others.
(cd large && seq -f 'file %05g.dat' "$((others / 2))" | xargs -d '\n' touch &&
  seq -f 'KVZ.%05g' "$((others - others / 2))" | xargs -d '\n' touch)

check() {
  local folder=$1 program=$2
  (cd "$folder" && "$program" set 1920x1080 | grep -qx 'Resolution Set To: 1920x1080' &&
    "$program" status | grep -q 'kvz.exe: 6291456 bytes, resolution 1920x1080') ||
    { echo "dornvex-cli did not set or read the game in $folder" >&2; exit 1; }
}
check small "$cli"
check large "$cli"

commands=()
for program in "$cli" $baseline; do
  label=${program/#$cli/}
  label=${label:+, baseline build}
  for folder in small large; do
    what=$([[ $folder == small ]] && echo "kvz.exe alone" || echo "$others other files")
    commands+=("set, $what$label" "cd $folder && '$program' set 1920x1080 >/dev/null"
      "status, $what$label" "cd $folder && '$program' status >/dev/null")
  done
done

echo "== 6 MB kvz.exe, alone and beside $others other files: ${RUNS:-30} runs each, times in ms"
python3 "$root/bench/interleave.py" --runs "${RUNS:-30}" --warmup 2 --prepare sync \
  --export-json folder.json "${commands[@]}"
python3 "$root/bench/summary.py" folder.json
check small "$cli"
check large "$cli"

python3 - folder.json "$others" <<'PY'
import json, statistics, sys
m = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
for command in ("set", "status"):
    alone, large = m[f"{command}, kvz.exe alone"], m[f"{command}, {sys.argv[2]} other files"]
    ratio = large / alone
    print(f"  goal: {command} beside {sys.argv[2]} other files within 1.2x of kvz.exe alone: "
          f"{large * 1000:.1f} vs {alone * 1000:.1f} ms, {ratio:.2f}x, "
          f"{'met' if ratio <= 1.2 else 'NOT met'}")
PY
