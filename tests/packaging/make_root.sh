#!/usr/bin/env bash
# Prints the path of a minimal Debian system (debootstrap --variant=minbase) of the given suite
# with only the runtime libraries a desktop has for X programs: what a player's machine offers
# the portable build, without FLTK, libjpeg or anything for building. Made once per machine and
# kept under /var/cache/dornvex-roots (DORNVEX_ROOTS_CACHE), keyed by suite, mirror and package
# list; callers copy it before changing anything in it. Needs root.
#   make_root.sh [--bare] bullseye|bookworm|trixie
# --bare: debootstrap's minbase and nothing else, no user either: a newcomer's fresh system
# (scripts/fresh_root.sh), kept apart as bare-<suite>-<key>.
set -euo pipefail
bare=0
[[ ${1:-} == --bare ]] && { bare=1; shift; }
suite=$1
cache=${DORNVEX_ROOTS_CACHE:-/var/cache/dornvex-roots}

# The runtime X libraries (the ones the window program links), and one font.
packages=(libx11-6 libxft2 libfontconfig1 libfreetype6 libxrender1 libxext6 libxfixes3
          libxcursor1 libxinerama1 fonts-dejavu-core)
name=$suite
if ((bare)); then
  packages=()
  name=bare-$suite
fi

# The Debian mirror this machine's apt uses, one-line or deb822 sources alike.
mirror=${DORNVEX_ROOTS_MIRROR:-$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
  /etc/apt/sources.list.d/*.sources 2>/dev/null |
  grep -E '^[[:space:]]*(deb|URIs:)[[:space:]]' | grep -oE 'https?://[^[:space:]]+/debian/?' |
  grep -v security | head -1 || true)}
mirror=${mirror:-http://deb.debian.org/debian}

key=$(printf '%s\n' "$suite" "${mirror%/}" "${packages[@]}" | sha256sum | cut -c1-12)
root=$cache/$name-$key
if [[ -f $root/.complete ]]; then
  echo "$root"
  exit 0
fi

mkdir -p "$cache"
# Older keys of this suite are stale: keep one root per suite.
rm -rf "$cache/$name"-*
work=$(mktemp -d "$cache/.$name.XXXXXX")
trap 'rm -rf "$work"' EXIT
include=()
((${#packages[@]})) && include=(--include="$(IFS=,; echo "${packages[*]}")")
if ! debootstrap --variant=minbase "${include[@]}" "$suite" "$work" "$mirror" \
     >"$work.log" 2>&1; then
  tail -20 "$work.log" >&2
  rm -f "$work.log"
  echo "debootstrap $suite from $mirror failed" >&2
  exit 1
fi
rm -f "$work.log"
# Players install as themselves, not as root.
((bare)) || chroot "$work" useradd --create-home --shell /bin/bash player
chroot "$work" apt-get clean
chmod 755 "$work"  # mktemp's folder is root's alone; a system's "/" is everyone's
touch "$work/.complete"
mv "$work" "$root"
trap - EXIT
echo "$root"
