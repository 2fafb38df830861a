#!/usr/bin/env bash
# Times the Patch command against the plain copy it cannot beat, a copy made durable the way a
# careful user would (cp, then sync of the copy) and the manual recipe a player would otherwise
# follow, on a 6 MB and a 512 MB target, in one run. The commands take turns (bench/interleave.py)
# and each run starts with nothing left to write back, so no command pays for the one before it.
# Reports medians and spreads, and the goals: at 512 MB at most 1.3x cp and below cp + sync;
# at 6 MB no slower than cp + sync.
#   bash bench/patch_bench.sh [build-dir]       (default: build/release)
#   RUNS=n (default 15); BASELINE=path/to/an/older/patch_once adds that build to the same run.
source "$(dirname "$0")/prepare.sh"
apply=$build/bench/patch_once

manual='cp kvz.exe kvz.bak &&
  printf "\x80\x07" | dd of=kvz.exe bs=1 seek=$((0x561A90)) conv=notrunc status=none &&
  printf "\x38\x04" | dd of=kvz.exe bs=1 seek=$((0x561A94)) conv=notrunc status=none'
baseline=()
[[ -n ${BASELINE:-} ]] && baseline=("Patch command, baseline build" "$(realpath "$BASELINE") 1920x1080 >/dev/null")

for size in 6M 512M; do
  head -c "$size" /dev/urandom >kvz.exe
  echo "== target of $size: ${RUNS:-15} runs each, times in ms"
  python3 "$root/bench/interleave.py" --runs "${RUNS:-15}" --warmup 2 --prepare sync \
    --export-json "$size.json" \
    "Patch command" "$apply 1920x1080 >/dev/null" \
    "cp --reflink=auto (floor)" "cp --reflink=auto kvz.exe kvz.bak" \
    "cp + sync of the copy" "cp --reflink=auto kvz.exe kvz.bak && sync kvz.bak" \
    "manual recipe (cp + 2 dd)" "$manual" \
    "${baseline[@]}"
  python3 "$root/bench/summary.py" "$size.json"
  python3 - "$size.json" "$size" <<'PY'
import json, statistics, sys
m = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
a, cp, durable = m["Patch command"], m["cp --reflink=auto (floor)"], m["cp + sync of the copy"]
verdict = lambda ok: "met" if ok else "NOT met"
if sys.argv[2] == "512M":
    print(f"  goal: at most 1.3x cp: {a / cp:.2f}x, {verdict(a <= 1.3 * cp)}; "
          f"below cp + sync: {a / durable:.2f}x, {verdict(a < durable)}")
else:
    print(f"  goal: no slower than cp + sync: {a / durable:.2f}x, {verdict(a <= durable)}")
PY
done
