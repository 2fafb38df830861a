#!/usr/bin/env bash
# Chooses the backup's write-back chunk (WriteBackChunkBytes in fileio/posix/PosixCopy.h): the
# backup's copy and flush of a 512 MB file for several chunk sizes, 0 meaning one chunk (no
# write-back during the copy), against cp + sync. Each run starts with nothing to write back.
#   bash bench/chunk_bench.sh [build-dir] [MiB...]      (default: build/release, 0 4 8 16 32 64 128)
# Measured when the size was chosen, on the development machine (a virtual disk whose final flush
# dominates): 4 to 64 MiB, and one single chunk, all came within the noise of each other at
# 512 MB (medians 634 to 681 ms, quartiles some 150 ms apart); 16 MiB had the lowest median and
# bounds what waits in memory to 32 MiB.
source "$(dirname "$0")/prepare.sh"
shift || true
copy=$build/bench/copy_chunks
sizes=("${@:-0 4 8 16 32 64 128}")

head -c 512M /dev/urandom >source
commands=()
for mib in ${sizes[*]}; do commands+=("chunk $mib MiB" "$copy $mib source copy"); done
python3 "$root/bench/interleave.py" --runs "${RUNS:-10}" --prepare "rm -f copy; sync" \
  --export-json chunks.json "${commands[@]}" "cp + sync" "cp source copy && sync copy"
python3 "$root/bench/summary.py" chunks.json
