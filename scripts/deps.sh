#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
# Supported: Debian 12 (bookworm) and later; the CMake presets need CMake 3.25.
#   deps.sh            everything: building, running, testing (Linux and Windows builds, Wine)
#   deps.sh --run      only what building and running the window program needs
#   deps.sh --windows  only what cross-building dornvex.exe needs
#   deps.sh --bench    everything, plus the benchmark tools
set -euo pipefail

run_packages=(
  cmake g++ make pkg-config
  libfltk1.3-dev libjpeg62-turbo-dev libx11-dev libxrandr-dev libxft-dev libfontconfig-dev libfreetype-dev
  fonts-dejavu-core
  fonts-wine  # the classic faces (MS Sans Serif, Tahoma) the window is drawn in
)
windows_packages=(cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
test_packages=(
  libgtest-dev libgmock-dev
  xvfb xdotool x11-utils x11-apps x11-xserver-utils imagemagick openbox wmctrl python3
  "${windows_packages[@]}"
  googletest wine wine64  # GoogleTest's sources for the cross build; Wine runs its tests
  desktop-file-utils appstream lintian dpkg-dev file
  strace clang libclang-rt-14-dev
)
case "${1:-}" in
  --run) packages=("${run_packages[@]}") ;;
  --windows) packages=("${windows_packages[@]}") ;;
  --bench) packages=("${run_packages[@]}" "${test_packages[@]}" coreutils time) ;;
  *) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
as_root_hint="Dornvex needs these Debian packages: ${missing[*]}. Install them as root, then run this again: su -c 'apt-get update && ${install[*]}'"

if ((EUID == 0)); then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif ! command -v sudo >/dev/null; then
  echo "$as_root_hint" >&2
  exit 1
else
  # sudo resets the environment, so the variable goes through env on the far side.
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
  if ! sudo -v; then
    echo "$as_root_hint" >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" "${install[@]}"
