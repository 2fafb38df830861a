#!/usr/bin/env bash
# Sets up a fresh Debian machine as needed, then builds and runs every test: a normal build with
# warnings as errors, one under AddressSanitizer + UndefinedBehaviorSanitizer, the Windows
# program cross-built with mingw-w64 (as shipped, and with its tests, which run under Wine), and
# 30 s of fuzzing for each of the form description reader, the JPEG decoder and the icon-group
# reader (clang, libFuzzer, both sanitizers).
#   test.sh [preset...]    default: dev asan windows windows-test fuzz
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
presets=("$@")
((${#presets[@]})) || presets=(dev asan windows windows-test fuzz)
for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2
  # Every test carries a label (tests/CMakeLists.txt lists them), so a run can pick its share.
  if [[ $preset != windows ]] && ! ctest --preset "$preset" -N -LE . | grep -q '^Total Tests: 0$'; then
    echo "tests without a label (see tests/CMakeLists.txt):" >&2
    ctest --preset "$preset" -N -LE . | grep 'Test *#' >&2
    exit 1
  fi
  # The release build of dornvex.exe has no tests of its own: windows-test runs them.
  [[ $preset == windows ]] || ctest --preset "$preset" -j2
done
