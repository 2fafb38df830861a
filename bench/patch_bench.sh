#!/usr/bin/env bash
# Times the Patch command against the plain copy it cannot beat and the manual recipe a player
# would otherwise follow, on a 6 MB and a 512 MB target, in one run. Each run starts with
# nothing left to write back, so no command pays for the one before it.
#   bash bench/patch_bench.sh [build-dir]       (default: build/release)
source "$(dirname "$0")/prepare.sh"
apply=$build/bench/apply_once

manual='cp kvz.exe kvz.bak &&
  printf "\x80\x07" | dd of=kvz.exe bs=1 seek=$((0x561A90)) conv=notrunc status=none &&
  printf "\x38\x04" | dd of=kvz.exe bs=1 seek=$((0x561A94)) conv=notrunc status=none'

for size in 6M 512M; do
  head -c "$size" /dev/urandom >kvz.exe
  echo "== target of $size"
  hyperfine --style basic --warmup 2 --prepare sync --runs "${RUNS:-10}" --export-json "$size.json" \
    -n "ApplyResolution" "$apply 1920x1080 >/dev/null" \
    -n "cp --reflink=auto (floor)" "cp --reflink=auto kvz.exe kvz.bak" \
    -n "cp + fsync of the copy" "cp --reflink=auto kvz.exe kvz.bak && sync kvz.bak" \
    -n "manual recipe (cp + 2 dd)" "$manual"
  python3 - "$size.json" <<'PY'
import json, sys
# Medians: a disk shared with other machines now and then stalls one run for long.
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
a = r["ApplyResolution"]
for name, t in r.items():
    if name != "ApplyResolution":
        print(f"  median ApplyResolution / {name}: {a * 1000:.1f} / {t * 1000:.1f} ms = {a / t:.2f}x")
PY
done
