#!/bin/sh
# Installs Dornvex for you alone, into ~/.local (no root needed, and nothing outside your home
# folder changes), or removes it again:
#   sh install.sh               install (again): programs, menu entry, "Open With" on kvz.exe
#   sh install.sh --uninstall   remove exactly the files this put there
# Run it from the unpacked folder. It keeps the list of what it put where in
# ~/.local/share/dornvex/installed-files, and a copy of itself beside it to uninstall with.
set -eu

prefix=${HOME:?HOME is not set}/.local
data=$prefix/share
manifest=$data/dornvex/installed-files
here=$(cd -- "$(dirname -- "$0")" && pwd)
glibc_needed=@GLIBC_NEEDED@

usage() {
  echo "usage: sh install.sh [--uninstall]"
  echo "Installs Dornvex into $prefix for this user, or removes it again."
}

# The desktop's lookup tables, remade from what is installed now, where the tools exist.
refresh() {
  if [ -d "$data/mime/packages" ] && command -v update-mime-database >/dev/null 2>&1; then
    update-mime-database "$data/mime" >/dev/null 2>&1 || true
  fi
  if [ -d "$data/applications" ] && command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$data/applications" 2>/dev/null || true
  fi
  # A user's icon folder has a cache only when something made one; it then needs remaking.
  if [ -f "$data/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
    gtk-update-icon-cache -q -f -t "$data/icons/hicolor" 2>/dev/null || true
  fi
}

# Removes the files and then the folders the manifest lists (folders only if this made them
# and they are empty again), then the manifest itself.
remove_installed() {
  [ -f "$manifest" ] || return 0
  while IFS= read -r line; do
    case "$line" in
      file\ *) rm -f -- "${line#file }" ;;
    esac
  done <"$manifest"
  dirs=$(sed -n 's/^dir //p' "$manifest" | sort -r)  # deepest first
  rm -f -- "$manifest"
  printf '%s\n' "$dirs" | while IFS= read -r dir; do
    [ -n "$dir" ] || continue
    case "$dir" in
      "$data/mime")
        # A MIME folder this made holds nothing but the database made from its packages/.
        [ -d "$dir/packages" ] || rm -rf -- "$dir"
        ;;
      "$data/applications")
        [ "$(ls -A -- "$dir" 2>/dev/null)" = mimeinfo.cache ] && rm -f -- "$dir/mimeinfo.cache"
        ;;
    esac
    rmdir -- "$dir" 2>/dev/null || true
  done
}

# Creates a folder and its missing parents, recording each one it makes.
make_dir() {
  [ -d "$1" ] && return 0
  make_dir "$(dirname -- "$1")"
  mkdir -- "$1"
  echo "dir $1" >>"$list"
}

# A path as one argument of a desktop entry's Exec key (quoted where it needs to be).
exec_arg() {
  case "$1" in
    *[!A-Za-z0-9/._+-]*) printf '"%s"' "$(printf '%s' "$1" | sed 's/[\\"`$]/\\\\&/g')" ;;
    *) printf '%s' "$1" ;;
  esac
}

case "${1:-}" in
  --uninstall)
    if [ ! -f "$manifest" ]; then
      echo "Dornvex is not installed in $prefix (there is no $manifest)."
      exit 0
    fi
    remove_installed
    refresh
    echo "Dornvex removed from $prefix."
    exit 0
    ;;
  -h | --help) usage; exit 0 ;;
  "") ;;
  *) usage >&2; exit 2 ;;
esac

if [ ! -x "$here/bin/dornvex" ]; then
  echo "Run install.sh from the unpacked Dornvex folder (bin/dornvex is missing beside it)." >&2
  exit 1
fi

# A new install replaces the last one completely.
remove_installed
list=$(mktemp)  # the manifest, until everything is in place
trap 'rm -f -- "$list"' EXIT
make_dir "$data/dornvex"
(cd -- "$here" && find bin share -type f | sort) | while IFS= read -r file; do
  target=$prefix/$file
  make_dir "$(dirname -- "$target")"
  case "$file" in
    bin/*) mode=755 ;;
    *) mode=644 ;;
  esac
  if [ "$file" = share/applications/dornvex.desktop ]; then
    # Desktops do not always search ~/.local/bin: the entry names the programs by their paths.
    exec="env DORNVEX=$(exec_arg "$prefix/bin/dornvex") $(exec_arg "$prefix/bin/dornvex-open") %f"
    sed "s|^Exec=.*|Exec=$(printf '%s' "$exec" | sed 's/[|&\\]/\\&/g')|" "$here/$file" >"$target"
    chmod "$mode" "$target"
  else
    cp -- "$here/$file" "$target"
    chmod "$mode" "$target"
  fi
  echo "file $target" >>"$list"
done
# A copy of this script stays, to uninstall with after the unpacked folder is gone.
cp -- "$0" "$data/dornvex/install.sh"
echo "file $data/dornvex/install.sh" >>"$list"
cp -- "$list" "$manifest"
refresh

echo "Dornvex installed in $prefix: dornvex, dornvex-cli and dornvex-open in $prefix/bin,"
echo "a menu entry, and \"Open With > Dornvex\" on the game's kvz.exe."
case ":${PATH:-}:" in
  *":$prefix/bin:"*) ;;
  *) echo "To run dornvex-cli by name, add $prefix/bin to your PATH." ;;
esac
# The window program asks the system for glibc $glibc_needed; dornvex-cli needs nothing.
have=$(getconf GNU_LIBC_VERSION 2>/dev/null | sed 's/^glibc //') || have=
if [ -n "$have" ] &&
   [ "$(printf '%s\n%s\n' "$glibc_needed" "$have" | sort -t. -k1,1n -k2,2n | head -1)" != "$glibc_needed" ]; then
  echo "Note: this system's glibc is $have; the window program needs $glibc_needed or newer and will"
  echo "not start here. dornvex-cli works: in the game's folder run  $prefix/bin/dornvex-cli set 1920x1080"
fi
echo "Remove it again with: sh $data/dornvex/install.sh --uninstall"
