#!/usr/bin/env bash
# The Windows program: the size of the stripped dornvex.exe and the DLLs it imports, and its
# start to the first drawn frame under Wine against the same three controls in a raw Win32
# window (bench/minimal_win32.cpp), in one Wine session on a private headless X server.
#   bash bench/windows_bench.sh [linux-build-dir]      (default: build/release, for first_frame)
source "$(dirname "$0")/prepare.sh"
runs=${RUNS:-20}
windows=$root/build/windows
cmake --preset windows -S "$root" >/dev/null
cmake --build "$windows" --target bench -j2 >/dev/null
exe=$windows/app/dornvex.exe

size=$(stat -c %s "$exe")
echo "dornvex.exe: $size bytes ($((size / 1024)) KiB; goal at most 300 KB)"
echo "imports: $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print $3}' | sort -f | xargs)"
cli=$windows/cli/dornvex-cli.exe
cmake --build "$windows" --target dornvex-cli -j2 >/dev/null
size=$(stat -c %s "$cli")
echo "dornvex-cli.exe: $size bytes ($((size / 1024)) KiB; goal under 400 KB)"
echo "imports: $(x86_64-w64-mingw32-objdump -p "$cli" | awk '/DLL Name:/ {print $3}' | sort -f | xargs)"

wine=("$root/tests/support/wine.sh" "$windows/wine")
trap '"${wine[@]}" --stop; rm -rf "$scratch"' EXIT
"${wine[@]}" --start "$windows/bench/bench_wine_keeper.exe"
first_frame() { "${wine[@]}" --exec "$build/bench/first_frame" "$runs" "${wine[@]}" "$@"; }
program=$(first_frame "$exe")
yardstick=$(first_frame "$windows/bench/minimal_win32.exe" "Z:$root/app/assets/banner.jpg")
median() { sed -E 's/.*first frame median ([0-9.]+) ms.*/\1/' <<<"$1"; }
echo "dornvex.exe:      ${program#*: }"
echo "raw Win32 window: ${yardstick#*: }"
awk -v a="$(median "$program")" -v b="$(median "$yardstick")" \
  'BEGIN { printf "start to first frame: %.2fx the raw Win32 window (goal at most 1.3x)\n", a / b }'
