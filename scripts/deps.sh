#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev
  libfltk1.3-dev libjpeg62-turbo-dev libx11-dev libxft-dev
  fonts-dejavu-core
  xvfb xdotool x11-utils x11-apps imagemagick openbox wmctrl python3
  strace clang libclang-rt-14-dev
)
[[ "${1:-}" == "--bench" ]] && packages+=(coreutils time)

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
