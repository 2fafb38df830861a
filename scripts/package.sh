#!/usr/bin/env bash
# Builds what players install: the Debian package from the release build (build/release/
# dornvex_<version>_<arch>.deb) and, with --windows, the Windows zip from the windows build
# (build/windows/dornvex-<version>-windows-x64.zip).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --run
cmake --preset release >/dev/null
cmake --build --preset release -j2 >/dev/null
(cd build/release && rm -f dornvex_*.deb && cpack -G DEB >/dev/null)
ls build/release/dornvex_*.deb
if [[ "${1:-}" == "--windows" ]]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j2 >/dev/null
  (cd build/windows && rm -f dornvex-*.zip && cpack -G ZIP >/dev/null)
  ls build/windows/dornvex-*.zip
fi
