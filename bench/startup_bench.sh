#!/usr/bin/env bash
# Start-up of dornvex to its first drawn frame, and its peak memory, against the same window
# built from FLTK's stock widgets, in one run on a private headless X server (warm page cache).
#   bash bench/startup_bench.sh [build-dir]      (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bash scripts/deps.sh --bench
[[ -d $build ]] || cmake --preset release >/dev/null
cmake --build "$build" --target bench -j2 >/dev/null
runs=${RUNS:-30}
game=$(mktemp -d "${TMPDIR:-/tmp}/dornvex-bench-XXXXXX")
trap 'rm -rf "$game"' EXIT
cd "$game"
tests=$OLDPWD/tests/support
exec "$tests/with_xvfb.sh" bash -c "
  '$OLDPWD/$build/bench/first_frame' $runs '$OLDPWD/$build/app/dornvex' &&
  '$OLDPWD/$build/bench/first_frame' $runs '$OLDPWD/$build/bench/minimal_fltk' '$OLDPWD/app/assets/banner.jpg'"
