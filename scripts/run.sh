#!/usr/bin/env bash
# Sets up a fresh Debian machine as needed, builds the program and starts it in the folder this
# command was run from: run it from the game's folder, where kvz.exe is.
set -euo pipefail
if [[ -z "${DISPLAY:-}" ]]; then
  echo "Dornvex is a window program and there is no display here (DISPLAY is not set)." >&2
  echo "Run this from a terminal inside your desktop session, or use dornvex-cli (see README)." >&2
  exit 1
fi
game_folder=$PWD
cd "$(dirname "$0")/.."
bash scripts/deps.sh --run
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target dornvex >/dev/null
cd "$game_folder"
[[ -e kvz.exe ]] || echo "Note: there is no kvz.exe in $game_folder; start this from the game's folder." >&2
exec "$OLDPWD/build/release/app/dornvex"
