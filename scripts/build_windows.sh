#!/usr/bin/env bash
# Cross-builds the Windows program on a Debian machine, installing the compiler when missing:
# build/windows/app/dornvex.exe, one file to copy into the game's folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 --target dornvex
echo "Built $PWD/build/windows/app/dornvex.exe"
