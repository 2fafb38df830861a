#!/usr/bin/env bash
# Sets up a fresh Debian machine as needed, builds the program and starts it in the folder this
# command was run from: run it from the game's folder, where kvz.exe is.
set -euo pipefail
game_folder=$PWD
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target dornvex >/dev/null
cd "$game_folder"
exec "$OLDPWD/build/release/app/dornvex"
