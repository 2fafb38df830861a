#!/usr/bin/env bash
# Builds the Debian package from the release build, checks it with lintian, desktop-file-validate
# and appstreamcli, installs it on this machine, patches a game folder with the installed
# program under a private X server, and removes it again. Needs root (or sudo): CI runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
as_root=()
((EUID != 0)) && as_root=(sudo)

cmake --preset release >/dev/null
cmake --build --preset release -j2
(cd build/release && rm -f dornvex_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/release/dornvex_*.deb)

desktop-file-validate packaging/dornvex.desktop
appstreamcli validate --no-net --pedantic packaging/io.github.dornvex.dornvex.metainfo.xml
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root privileges" || true)
if [[ -n "$lintian_out" ]]; then
  echo "$lintian_out"
  grep -q '^[EW]:' <<<"$lintian_out" && { echo "lintian: errors or warnings" >&2; exit 1; }
fi

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
trap '"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq dornvex >/dev/null' EXIT
tests/support/with_xvfb.sh --wm python3 tests/packaging/installed_test.py
echo "package check passed: $deb"
