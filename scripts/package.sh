#!/usr/bin/env bash
# Builds what players install. The last line printed is the file made.
#   package.sh             the Debian package from the release build:
#                          build/release/dornvex_<version>_<arch>.deb
#   package.sh --windows   that, and the Windows zip from the windows build:
#                          build/windows/dornvex-<version>-windows-x64.zip
#   package.sh --portable  the portable Linux build, for any distribution and the Steam Deck:
#                          build/portable/dornvex-<version>-linux-x86_64.tar.gz
# FLTK and libjpeg are linked in: their package names differ between Debian and Ubuntu releases.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-deb}
case "$what" in
  deb | --windows | --portable) ;;
  *) echo "usage: bash scripts/package.sh [--windows | --portable]" >&2; exit 2 ;;
esac
bash scripts/deps.sh --run

if [[ "$what" == --portable ]]; then
  cmake --preset portable >/dev/null
  cmake --build --preset portable -j2 >/dev/null
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/portable/CMakeCache.txt)
  name=dornvex-$version-linux-x86_64
  stage=build/portable/stage
  rm -rf "$stage" "build/portable/$name.tar.gz"
  cmake --install build/portable --prefix "$PWD/$stage/$name" --strip >/dev/null
  # The glibc the window program needs: the newest symbol version it asks the system for.
  glibc=$(objdump -T "$stage/$name/bin/dornvex" | grep -oE 'GLIBC_[0-9]+\.[0-9]+' |
          sort -uV | tail -1)
  glibc=${glibc#GLIBC_}
  for file in install.sh README.txt; do
    sed -e "s/@GLIBC_NEEDED@/$glibc/g" -e "s/@VERSION@/$version/g" "packaging/portable/$file" \
        >"$stage/$name/$file"
  done
  chmod 755 "$stage/$name/install.sh"
  cp LICENSE "$stage/$name/LICENSE"
  # The same bytes from the same tree: owners, order and times fixed.
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -C "$stage" -czf \
      "build/portable/$name.tar.gz" "$name"
  echo "needs glibc $glibc or newer" >&2
  ls "build/portable/$name.tar.gz"
  exit 0
fi

# The release preset brings the hardening flags; the package links FLTK and libjpeg in.
cmake --preset release -DDORNVEX_STATIC_LIBS=ON >/dev/null
cmake --build --preset release -j2 >/dev/null
(cd build/release && rm -f dornvex_*.deb && cpack -G DEB >/dev/null)
ls build/release/dornvex_*.deb
if [[ "$what" == --windows ]]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j2 >/dev/null
  (cd build/windows && rm -f dornvex-*.zip && cpack -G ZIP >/dev/null)
  zip=$(ls build/windows/dornvex-*.zip)
  # The read-me is for Notepad: every line must end in CR LF.
  python3 - "$zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    (name,) = [n for n in z.namelist() if n.endswith("/README.txt")]
    text = z.read(name)
if text.count(b"\n") != text.count(b"\r\n") or not text.endswith(b"\r\n"):
    sys.exit(f"{name}: not every line ends in CR LF")
PY
  echo "$zip"
fi
