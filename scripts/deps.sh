#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
#   deps.sh            everything the test command needs (Linux and Windows builds, Wine)
#   deps.sh --bench    and the benchmark tools
#   deps.sh --windows  only what cross-building dornvex.exe needs
set -euo pipefail

linux=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev
  libfltk1.3-dev libjpeg62-turbo-dev libx11-dev libxft-dev
  fonts-dejavu-core
  xvfb xdotool x11-utils x11-apps imagemagick openbox wmctrl python3
)
windows_build=(cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
# GoogleTest's sources for the cross build, and Wine with its fonts to run the Windows tests.
windows_test=(googletest wine wine64 fonts-wine xvfb xdotool x11-utils imagemagick python3)

case "${1:-}" in
  --windows) packages=("${windows_build[@]}") ;;
  --bench) packages=("${linux[@]}" "${windows_build[@]}" "${windows_test[@]}" hyperfine coreutils time) ;;
  *) packages=("${linux[@]}" "${windows_build[@]}" "${windows_test[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

sudo=()
((EUID != 0)) && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
