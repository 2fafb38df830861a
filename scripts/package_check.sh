#!/usr/bin/env bash
# Checks what players install. Needs root (or sudo): CI runs it.
#   package_check.sh          the Debian package built, checked with lintian --pedantic,
#                             desktop-file-validate and appstreamcli, installed on this machine,
#                             used through "Open With" and the MIME lookups under a private X
#                             server, removed again; the portable build's install.sh (as a
#                             second user) and deps.sh without apt tried here; each package's
#                             credits of the libraries linked in (the Windows zip built too)
#   package_check.sh --roots  the portable build and the .deb on minimal Debian 11, 12 and 13
#                             systems (made once, then kept in /var/cache/dornvex-roots)
#   package_check.sh --reproducible
#                             the release (package.sh --all), then the portable archive and the
#                             Windows zip built again from the same commit in a fresh clone
#                             elsewhere, later: each must have the same SHA-256 as the first
set -euo pipefail
cd "$(dirname "$0")/.."
as_root=()
((EUID != 0)) && as_root=(sudo)

if [[ "${1:-}" == --reproducible ]]; then
  start=$SECONDS
  dist=$(bash scripts/package.sh --all | tail -1)
  again=$(mktemp -d "${TMPDIR:-/tmp}/dornvex-again.XXXXXX")
  trap 'rm -rf "$again"' EXIT
  # The committed tree only, at another path, built at another time.
  git clone --quiet --no-hardlinks . "$again/source"
  git -C "$again/source" checkout --quiet "$(git rev-parse HEAD)"
  tarball=$(bash "$again/source/scripts/package.sh" --portable | tail -1)
  zip=$(bash "$again/source/scripts/package.sh" --zip | tail -1)
  status=0
  for file in "$again/source/$tarball" "$again/source/$zip"; do
    name=$(basename "$file")
    first=$(awk -v name="$name" '$2 == name { print $1 }' "$dist/SHA256SUMS")
    second=$(sha256sum <"$file" | cut -d' ' -f1)
    echo "$name: first build $first, second build $second"
    [[ -n "$first" && "$first" == "$second" ]] || { echo "  differs" >&2; status=1; }
  done
  echo "reproducibility checked in $((SECONDS - start)) s"
  exit "$status"
fi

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
  # AppStream 1.0's validator (Debian 13's lintian) wants a homepage, which Dornvex does not
  # have yet (README: Where Dornvex lives). That warning is shown above and named here, not
  # overridden; any other error or warning fails.
  others=$(grep '^[EW]:' <<<"$lintian_out" |
           grep -v 'appstream-metadata-validation-failed.*url-homepage-missing' || true)
  [[ -z "$others" ]] || { echo "lintian: errors or warnings" >&2; exit 1; }
  if grep -q 'appstream-metadata-validation-failed' <<<"$lintian_out"; then
    echo "lintian: the metainfo names no homepage: the project has none yet (see README)"
  fi
  grep -q ' hardening-' <<<"$lintian_out" && { echo "lintian: hardening flags missing" >&2; exit 1; }
fi

# Each package credits the libraries its programs have linked in.
zip=$(bash scripts/package.sh --zip | tail -1)
python3 tests/packaging/credits_test.py "$deb" "$tarball" "$zip"

# Without X, before the package is installed: the portable install.sh (as a second user, on the
# archive itself) and deps.sh.
python3 tests/packaging/installer_test.py "$tarball"
python3 tests/packaging/portable_test.py

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
trap '"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq dornvex >/dev/null' EXIT
tests/support/with_xvfb.sh --wm python3 tests/packaging/installed_test.py
echo "package check passed: $deb"
