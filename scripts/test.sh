#!/usr/bin/env bash
# Sets up a fresh Debian machine as needed, then builds and runs every test: a normal build with
# warnings as errors, one under AddressSanitizer + UndefinedBehaviorSanitizer, and the Windows
# program cross-built with mingw-w64 (as shipped, and with its tests, which run under Wine).
#   test.sh [preset...]    default: dev asan windows windows-test
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
presets=("$@")
((${#presets[@]})) || presets=(dev asan windows windows-test)
for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2
  # The release build of dornvex.exe has no tests of its own: windows-test runs them.
  [[ $preset == windows ]] || ctest --preset "$preset" -j2
done
