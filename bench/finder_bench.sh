#!/usr/bin/env bash
# Times `dornvex-cli find` on a Steam library whose steamapps/common holds 10,000 plain folders
# (the yardstick) and one game, then the same with 40, 200 and 1000 links to `.` beside them:
# each link leads back into steamapps/common, a loop a walk that follows links goes round until
# its depth runs out. The goal: at most 1 s with 1000 links. Each run's output is checked.
#   bash bench/finder_bench.sh [build-dir]       (default: build/release)
#   RUNS=n (default 10); BASELINE=path/to/an/older/dornvex-cli adds that build to the runs with
#   0 and 40 links (a walk round the loops takes minutes with more).
bench_targets=dornvex-cli
source "$(dirname "$0")/prepare.sh"
cli=$build/cli/dornvex-cli
baseline=${BASELINE:+$(realpath "$BASELINE")}

home=$scratch/home
steam=$home/.local/share/Steam
common=$steam/steamapps/common
mkdir -p "$common/KVZ"
: >"$common/KVZ/kvz.exe"
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n}\n' "$steam" \
  >"$steam/steamapps/libraryfolders.vdf"
(cd "$common" && seq -f 'Folder %05g' 10000 | xargs -d '\n' mkdir)

find_command="env -i HOME='$home' '$cli' find"
[[ $(env -i HOME="$home" "$cli" find) == "$common/KVZ" ]] || { echo "find did not list the game" >&2; exit 1; }

links=0
for wanted in 0 40 200 1000; do
  while ((links < wanted)); do
    links=$((links + 1))
    ln -s . "$common/loop $links"
  done
  extra=()
  if [[ -n $baseline ]] && ((links <= 40)); then
    extra=("baseline build" "env -i HOME='$home' '$baseline' find >/dev/null")
  fi
  echo "== 10,000 folders and $links links to . in steamapps/common: ${RUNS:-10} runs, times in ms"
  python3 "$root/bench/interleave.py" --runs "${RUNS:-10}" --warmup 1 --export-json "$links.json" \
    "find" "$find_command >/dev/null" "${extra[@]}"
  python3 "$root/bench/summary.py" "$links.json"
  [[ $(env -i HOME="$home" "$cli" find) == "$common/KVZ" ]] || { echo "find did not list the game" >&2; exit 1; }
done

python3 - 0.json 1000.json <<'PY'
import json, statistics, sys
median = lambda name: statistics.median(json.load(open(name))["results"][0]["times"])
plain, loops = median(sys.argv[1]), median(sys.argv[2])
print(f"  goal: at most 1 s with 1000 links: {loops:.3f} s ({loops / plain:.2f}x the plain "
      f"library), {'met' if loops <= 1 else 'NOT met'}")
PY
