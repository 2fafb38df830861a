#!/usr/bin/env bash
# Checks what players install. Needs root (or sudo): CI runs it.
#   package_check.sh          the Debian package built, checked with lintian --pedantic,
#                             desktop-file-validate and appstreamcli, installed on this machine,
#                             used through "Open With" and the MIME lookups under a private X
#                             server, removed again; the portable build's install.sh and
#                             deps.sh without apt tried here
#   package_check.sh --roots  the portable build and the .deb on minimal Debian 11, 12 and 13
#                             systems (made once, then kept in /var/cache/dornvex-roots)
set -euo pipefail
cd "$(dirname "$0")/.."
as_root=()
((EUID != 0)) && as_root=(sudo)

deb=$(bash scripts/package.sh | tail -1)
tarball=$(bash scripts/package.sh --portable | tail -1)

if [[ "${1:-}" == --roots ]]; then
  start=$SECONDS
  "${as_root[@]}" tests/support/with_xvfb.sh --wm python3 tests/packaging/roots_test.py \
    "$tarball" "$deb"
  echo "systems checked in $((SECONDS - start)) s"
  exit 0
fi

desktop-file-validate packaging/dornvex.desktop
appstreamcli validate --no-net --pedantic packaging/io.github.dornvex.dornvex.metainfo.xml
lintian_out=$(lintian --pedantic --display-info --tag-display-limit 0 "$deb" 2>&1 |
              grep -v "running with root privileges" || true)
if [[ -n "$lintian_out" ]]; then
  echo "$lintian_out"
  grep -q '^[EW]:' <<<"$lintian_out" && { echo "lintian: errors or warnings" >&2; exit 1; }
  grep -q ' hardening-' <<<"$lintian_out" && { echo "lintian: hardening flags missing" >&2; exit 1; }
fi

# Without X, before the package is installed: the portable install.sh and deps.sh.
python3 tests/packaging/portable_test.py "$tarball"

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
trap '"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq dornvex >/dev/null' EXIT
tests/support/with_xvfb.sh --wm python3 tests/packaging/installed_test.py
echo "package check passed: $deb"
