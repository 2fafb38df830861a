#!/usr/bin/env bash
# Builds what players install. The last line printed is the file (or folder) made.
#   package.sh             the Debian package from the release build:
#                          build/deb/dornvex_<version>_<arch>.deb
#   package.sh --windows   that, and the Windows zip from the windows build:
#                          build/windows/dornvex-<version>-windows-x64.zip
#   package.sh --zip       the Windows zip alone
#   package.sh --portable  the portable Linux build, for any distribution and the Steam Deck:
#                          build/portable/dornvex-<version>-linux-x86_64.tar.gz
#   package.sh --all [DIR] the release: all three, copied into DIR (build/dist) with SHA256SUMS
# The same commit gives the same bytes in any folder at any time: SOURCE_DATE_EPOCH (the
# commit's time unless set) stamps every file in the packages, and the release presets build
# with DORNVEX_REPRODUCIBLE. FLTK and libjpeg are linked in: their package names differ between
# Debian and Ubuntu releases.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-deb}
case "$what" in
  deb | --windows | --zip | --portable) (($# <= 1)) || what=usage ;;
  --all) (($# <= 2)) || what=usage ;;
  *) what=usage ;;
esac
if [[ $what == usage ]]; then
  echo "usage: bash scripts/package.sh [--windows | --zip | --portable | --all [DIR]]" >&2
  exit 2
fi

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=
  if [[ -z "$SOURCE_DATE_EPOCH" ]]; then
    echo "package.sh: not a git checkout: set SOURCE_DATE_EPOCH (seconds since 1970) to the" \
         "source's date" >&2
    exit 2
  fi
fi
export SOURCE_DATE_EPOCH
if [[ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]]; then
  echo "package.sh: the tree has uncommitted changes: these packages are not the commit's" >&2
fi
# Files made during the build carry the build's permissions into the packages.
umask 022

# The Debian package: the release build's flags with FLTK and libjpeg linked in, in a folder of
# its own (build/release stays what scripts/run.sh and an install from source expect).
build_deb() {
  cmake --preset deb >/dev/null
  cmake --build --preset deb -j2 >/dev/null
  (cd build/deb && rm -f dornvex_*.deb && cpack -G DEB >/dev/null)
  ls build/deb/dornvex_*.deb
}

build_zip() {
  bash scripts/deps.sh --windows
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j2 >/dev/null
  (cd build/windows && rm -f dornvex-*.zip && cpack -G ZIP >/dev/null)
  local zip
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
}

build_portable() {
  cmake --preset portable >/dev/null
  cmake --build --preset portable -j2 >/dev/null
  local version name stage glibc file
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/portable/CMakeCache.txt)
  name=dornvex-$version-linux-x86_64
  stage=build/portable/stage
  rm -rf "$stage" "build/portable/$name.tar.gz"
  cmake --install build/portable --prefix "$PWD/$stage/$name" --strip >/dev/null
  # The glibc the window program needs: the newest symbol version it asks the system for.
  glibc=$(objdump -T "$stage/$name/bin/dornvex" | grep -oE 'GLIBC_[0-9]+\.[0-9]+' |
          sort -uV | tail -1)
  glibc=${glibc#GLIBC_}
  for file in install.sh README.txt install.desktop uninstall.desktop; do
    sed -e "s/@GLIBC_NEEDED@/$glibc/g" -e "s/@VERSION@/$version/g" "packaging/portable/$file" \
        >"$stage/$name/$file"
  done
  # The launchers a double-click in the file manager runs: executable, as desktops want them.
  mv "$stage/$name/install.desktop" "$stage/$name/Install Dornvex.desktop"
  mv "$stage/$name/uninstall.desktop" "$stage/$name/Uninstall Dornvex.desktop"
  chmod 755 "$stage/$name/install.sh" "$stage/$name/"*.desktop
  cp LICENSE "$stage/$name/LICENSE"
  # The same bytes from the same tree: owners, order, modes and times fixed, no name or time
  # in gzip's header.
  tar --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mode=u+rw,go=rX \
      --mtime="@$SOURCE_DATE_EPOCH" -C "$stage" -cf - "$name" | gzip -9n >"build/portable/$name.tar.gz"
  echo "needs glibc $glibc or newer" >&2
  ls "build/portable/$name.tar.gz"
}

bash scripts/deps.sh --run
case "$what" in
  deb) build_deb ;;
  --windows) build_deb && build_zip ;;
  --zip) build_zip ;;
  --portable) build_portable ;;
  --all)
    out=${2:-build/dist}
    deb=$(build_deb | tail -1)
    tarball=$(build_portable | tail -1)
    zip=$(build_zip | tail -1)
    rm -rf "$out"
    mkdir -p "$out"
    cp "$deb" "$tarball" "$zip" "$out/"
    (cd "$out" && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
    cat "$out/SHA256SUMS" >&2
    echo "$out"
    ;;
esac
