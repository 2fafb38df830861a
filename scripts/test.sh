#!/usr/bin/env bash
# Sets up a fresh Debian machine as needed, then builds and runs every test twice: a normal
# build with warnings as errors, and one under AddressSanitizer + UndefinedBehaviorSanitizer;
# then fuzzes the form description reader, the JPEG decoder and the icon-group reader for 30 s
# each (clang, libFuzzer, both sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
for preset in dev asan fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2
  ctest --preset "$preset" -j2
done
