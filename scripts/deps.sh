#!/usr/bin/env bash
# Installs what the build, the program and the tests need, when missing, from Debian's or
# Ubuntu's packages (the names below exist on both). What is already there, found by the build's
# own means (pkg-config, the tools themselves), is never installed again, and with everything
# there this needs no apt at all. The presets need CMake 3.25 (Debian 12, Ubuntu 24.04 and later).
#   deps.sh            everything: building, running, testing (Linux and Windows builds, Wine)
#   deps.sh --run      only what building and running the window program needs
#   deps.sh --windows  only what cross-building dornvex.exe needs
#   deps.sh --bench    everything, plus the benchmark tools
set -euo pipefail

run_packages=(
  cmake g++ make pkg-config
  libfltk1.3-dev libjpeg-dev libx11-dev libxrandr-dev libxft-dev libxcursor-dev libxinerama-dev
  libfontconfig-dev libfreetype-dev
  libatk1.0-dev libatk-bridge2.0-dev  # headers only: ATK is loaded when a screen reader listens
  fonts-dejavu-core
  fonts-wine  # the classic faces (MS Sans Serif, Tahoma) the window is drawn in
)
windows_packages=(cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
test_packages=(
  libgtest-dev libgmock-dev
  xvfb xdotool xclip x11-utils x11-apps x11-xserver-utils imagemagick openbox wmctrl python3
  "${windows_packages[@]}"
  googletest wine wine64  # GoogleTest's sources for the cross build; Wine runs its tests
  desktop-file-utils appstream lintian dpkg-dev file
  xdg-utils libfile-mimeinfo-perl libglib2.0-bin  # MIME lookups of the installed package
  debootstrap  # the minimal Debian systems the portable build is tried on
  strace clang libclang-rt-14-dev clang-format
  git  # the format check asks it which sources are tracked
  exfat-fuse exfatprogs  # a case-insensitive folder (exFAT through FUSE) for the file tests
  acl e2fsprogs  # ACLs (setfacl) and immutable or append-only files (chattr) in the file tests
  fish  # its completions are tested as bash's are
  # The accessibility bus and a client reading it, as a screen reader does
  dbus-daemon dbus-bin at-spi2-core python3-gi gir1.2-atspi-2.0
)
case "${1:-}" in
  --run) packages=("${run_packages[@]}") ;;
  --windows) packages=("${windows_packages[@]}") ;;
  --bench) packages=("${run_packages[@]}" "${test_packages[@]}" coreutils time) ;;
  *) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
esac

cmake_is_new_enough() {
  local version
  version=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version //p') || return 1
  [[ -n "$version" ]] && [[ "$(printf '%s\n' 3.25 "$version" | sort -V | head -1)" == 3.25 ]]
}

# What the build needs, asked of the build's own tools, so that any way of having it counts
# (another distribution, a library built by hand).
present() {
  case "$1" in
    cmake) cmake_is_new_enough ;;
    g++) command -v g++ >/dev/null ;;
    make | pkg-config | python3 | xdotool | xclip | clang-format | git | wmctrl | openbox | strace | lintian | debootstrap | fish)
      command -v "$1" >/dev/null ;;
    xvfb) command -v Xvfb >/dev/null ;;
    acl) command -v setfacl >/dev/null ;;
    e2fsprogs) command -v chattr >/dev/null && command -v mkfs.ext4 >/dev/null ;;
    libfltk1.3-dev) [[ "$(fltk-config --api-version 2>/dev/null)" == 1.3 ]] ;;
    libjpeg-dev) pkg-config --exists libjpeg 2>/dev/null ;;
    libx11-dev) pkg-config --exists x11 2>/dev/null ;;
    libxft-dev) pkg-config --exists xft 2>/dev/null ;;
    libxrandr-dev) pkg-config --exists xrandr 2>/dev/null ;;
    libxcursor-dev) pkg-config --exists xcursor 2>/dev/null ;;
    libxinerama-dev) pkg-config --exists xinerama 2>/dev/null ;;
    libfontconfig-dev) pkg-config --exists fontconfig 2>/dev/null ;;
    libfreetype-dev) pkg-config --exists freetype2 2>/dev/null ;;
    libatk1.0-dev) pkg-config --exists atk 2>/dev/null ;;
    libatk-bridge2.0-dev) pkg-config --exists atk-bridge-2.0 dbus-1 2>/dev/null ;;
    fonts-dejavu-core) [[ -n "$(fc-list 'DejaVu Sans' 2>/dev/null)" ]] ;;
    fonts-wine) [[ -e /usr/share/wine/fonts/ms_sans_serif.ttf ]] ;;
    *) dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" ;;
  esac
}

missing=()
for p in "${packages[@]}"; do
  present "$p" || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  # Not Debian or Ubuntu: say what is missing in words any distribution's packages map to.
  declare -A words=(
    [cmake]="CMake 3.25 or newer" [g++]="a C++20 compiler (GCC's g++)" [make]="make"
    [pkg-config]="pkg-config (pkgconf)"
    [libfltk1.3-dev]="FLTK 1.3 with its development files (fltk-devel, fltk)"
    [libjpeg-dev]="libjpeg's development files (libjpeg-turbo-devel, libjpeg-turbo)"
    [libx11-dev]="X11's development files (libX11-devel, libx11)"
    [libxft-dev]="Xft's development files (libXft-devel, libxft)"
    [libxrandr-dev]="XRandR's development files (libXrandr-devel, libxrandr)"
    [libxcursor-dev]="Xcursor's development files (libXcursor-devel, libxcursor)"
    [libxinerama-dev]="Xinerama's development files (libXinerama-devel, libxinerama)"
    [libfontconfig-dev]="fontconfig's development files (fontconfig-devel, fontconfig)"
    [libfreetype-dev]="FreeType's development files (freetype-devel, freetype2)"
    [libatk1.0-dev]="ATK's development files (atk-devel, at-spi2-core)"
    [libatk-bridge2.0-dev]="the AT-SPI bridge's and libdbus's development files (at-spi2-atk-devel, at-spi2-core)"
    [fonts-dejavu-core]="the DejaVu fonts (dejavu-sans-fonts, ttf-dejavu)"
    [fonts-wine]="Wine's fonts in /usr/share/wine/fonts (optional: the classic look)"
  )
  {
    echo "This system has no apt, so nothing was installed. To build Dornvex from source here,"
    echo "install with your distribution's package manager (Fedora's and Arch's names in parentheses):"
    for p in "${missing[@]}"; do echo "  - ${words[$p]:-$p}"; done
    echo "and run this again. The tests run on Debian or Ubuntu only."
    echo "No build needed: the portable Linux build runs on any distribution and the Steam Deck:"
    echo "  bash scripts/package.sh --portable on a Debian machine, or the released"
    echo "  dornvex-<version>-linux-x86_64.tar.gz; unpack it and run  sh install.sh"
  } >&2
  exit 1
fi

install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
as_root_hint="Dornvex needs these packages: ${missing[*]}. Install them as root, then run this again: su -c 'apt-get update && ${install[*]}'"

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
