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

# A test that needs something this machine lacks (root, a loop device, FUSE, ...: see
# tests/support/machine.py) is skipped, and says so in build/<preset>/skipped.txt; ctest names
# the tests it counted as skipped. Both are listed at the end, pass or fail, so that a skip is
# never mistaken for a pass. (Under DORNVEX_REQUIRE_MACHINE=1 such a test fails instead.)
ran=()
list_skips() {
  local preset name lines=()
  for preset in "${ran[@]}"; do
    local log=build/$preset/skipped.txt out=build/$preset/ctest-output.txt
    [[ -f $log ]] && mapfile -t -O "${#lines[@]}" lines < <(sed "s/^/$preset: /" "$log")
    [[ -f $out ]] || continue
    while read -r name; do
      grep -qF -- "$name" "$log" 2>/dev/null || lines+=("$preset: $name: skipped (its output says why)")
    done < <(sed -n 's/^.*Test *#[0-9]*: \([^ ]*\) .*\*\*\*Skipped.*$/\1/p' "$out")
  done
  ((${#ran[@]})) || return 0
  echo "== skipped tests: ${#lines[@]}"
  # Kept in build/skipped.txt too, for scripts/fresh_root.sh, which tells the skips a system
  # may make from others.
  ((${#lines[@]} == 0)) || printf '%s\n' "${lines[@]}" | tee build/skipped.txt
}
rm -f build/skipped.txt
trap list_skips EXIT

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
  [[ $preset == windows ]] && continue
  ran+=("$preset")
  : >"build/$preset/skipped.txt"
  DORNVEX_SKIP_LOG=$PWD/build/$preset/skipped.txt ctest --preset "$preset" -j2 |
    tee "build/$preset/ctest-output.txt"
done
