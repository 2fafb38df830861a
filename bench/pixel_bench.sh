#!/usr/bin/env bash
# The Linux window against dornvex.exe under Wine, pixel by pixel: the share of identical
# client-area pixels in each state (as opened with Patch focused, the list focused, the list
# dropped, the message box, the error box) and per control, in one Wine session on a private
# headless X server set to the classic look. Side-by-side and difference pictures (Linux |
# Windows | difference, 4x) are left in <linux-build>/screenshots/pixel-*.png.
#   bash bench/pixel_bench.sh [linux-build-dir]      (default: build/dev)
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
linux=$(realpath -m "$root/${1:-build/dev}")
windows=$root/build/windows-test
bash "$root/scripts/deps.sh" --bench
[[ -d $linux ]] || cmake --preset dev -S "$root" >/dev/null
cmake --build "$linux" --target dornvex -j2 >/dev/null
[[ -d $windows ]] || cmake --preset windows-test -S "$root" >/dev/null
cmake --build "$windows" --target dornvex client_rect -j2 >/dev/null
python3 "$root/tests/app/pixel_compare.py" "$linux/app/dornvex" "$windows/app/dornvex.exe" \
  "$windows/tests/app/win32/client_rect.exe" "$root/tests/support/wine.sh" "$windows/wine" \
  "$linux/screenshots"
