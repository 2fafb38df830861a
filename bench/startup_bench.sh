#!/usr/bin/env bash
# Start-up of dornvex to its first drawn frame, and its peak memory, against the same window
# built from FLTK's stock widgets, in one run on a private headless X server (warm page cache).
# The two take turns, start by start (first_frame), as this machine's speed drifts.
#   bash bench/startup_bench.sh [build-dir]      (default: build/release)
source "$(dirname "$0")/prepare.sh"
runs=${RUNS:-30}
"$root/tests/support/with_xvfb.sh" "$build/bench/first_frame" "$runs" "$build/app/dornvex" \
  -- "$build/bench/minimal_fltk" "$root/app/assets/banner.jpg"
