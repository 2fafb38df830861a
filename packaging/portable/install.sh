#!/bin/sh
# Installs Dornvex for you alone, into your home folder (no root needed, and nothing outside it
# changes), or removes it again:
#   sh install.sh               install (again): programs, menu entry, "Open With" on kvz.exe,
#                               shell completions
#   sh install.sh --uninstall   remove exactly the files this put there
#   --dialog                    report the outcome in a dialog box (kdialog, zenity or, where
#                               neither can, xmessage), as the
#                               "Install Dornvex" and "Uninstall Dornvex" launchers beside this
#                               script do for a double-click in the file manager
# Programs go to ~/.local/bin, everything else to $XDG_DATA_HOME (~/.local/share). The list of
# what went where is kept in $XDG_DATA_HOME/dornvex/installed-files, one line per file or folder,
# written as each is made, with a copy of this script beside it to uninstall with.
set -eu

glibc_needed=@GLIBC_NEEDED@
# Messages name folders, whose backslashes dash's echo would turn into other characters.
say() { printf '%s\n' "$*"; }
case $0 in
  */*) here=${0%/*} ;;
  *) here=. ;;
esac

usage() {
  say "usage: sh install.sh [--dialog] [--uninstall]"
  say "Installs Dornvex into your home folder, for you alone, or removes it again."
}

# The dialog box programs, the desktop's own first (SteamOS's Plasma has both), then X's own,
# plain but on every system with an X server, as dornvex-open falls back to it.
dialog_tools() {
  case ":${XDG_CURRENT_DESKTOP:-}:" in
    *:KDE:*) say "kdialog zenity xmessage" ;;
    *) say "zenity kdialog xmessage" ;;
  esac
}

# Shows text in a box with title $1 (an error box when $2 is "error"); false when no dialog
# program could reach a display, so the caller can say it another way.
show_box() {
  title=$1 kind=$2 text=$3
  [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || return 1
  for tool in $(dialog_tools); do
    command -v "$tool" >/dev/null 2>&1 || continue
    # kdialog has no switch for markup: the text's first line is always plain words.
    case $tool:$kind in
      kdialog:error) set -- kdialog --title "$title" --error "$text" ;;
      kdialog:*) set -- kdialog --title "$title" --msgbox "$text" ;;
      zenity:error) set -- zenity --error --title="$title" --no-markup --no-wrap --text="$text" ;;
      zenity:*) set -- zenity --info --title="$title" --no-markup --no-wrap --text="$text" ;;
      xmessage:*) set -- xmessage -title "$title" -center "$text" ;;
    esac
    # Closing the box is an answer; a program that cannot open the display says so and fails.
    if problem=$("$@" 2>&1 >/dev/null); then return 0; else box_status=$?; fi
    case $box_status:$problem in
      1:*[Dd]isplay*) ;;
      0:* | 1:*) return 0 ;;
    esac
  done
  return 1
}

if [ "${1:-}" = --dialog ]; then
  shift
  title="Install Dornvex"
  [ "${1:-}" != --uninstall ] || title="Uninstall Dornvex"
  log=$(mktemp)
  trap 'rm -f -- "$log"' EXIT
  if sh "$0" "$@" >"$log" 2>&1; then status=0; else status=$?; fi
  kind=info
  [ "$status" -eq 0 ] || kind=error
  if ! show_box "$title" "$kind" "$(cat -- "$log")"; then
    # No box can be shown: the text is not lost, and the exit status says so.
    cat -- "$log" >&2
    say "install.sh: no dialog program (kdialog, zenity or xmessage) could show this" >&2
    [ "$status" -ne 0 ] || status=1
  fi
  exit "$status"
fi

case "${1:-}" in
  --uninstall) action=uninstall ;;
  -h | --help) usage; exit 0 ;;
  "") action=install ;;
  *) usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then usage >&2; exit 2; fi

# Installing for someone else goes wrong either way: as root with the player's HOME (sudo -E)
# it leaves files the player cannot remove; with root's own HOME the player's menu never sees it.
if [ "$(id -u)" -eq 0 ]; then
  say "Do not run install.sh as root or with sudo: it installs Dornvex for one player, into" >&2
  say "that player's home folder. Run it as yourself: sh install.sh" >&2
  exit 1
fi
HOME=${HOME:-}
case $HOME in
  /*) ;;
  *) say "HOME is not set to your home folder (it is '$HOME'); nothing was changed." >&2; exit 1 ;;
esac
if [ ! -d "$HOME" ] || [ ! -O "$HOME" ]; then
  say "HOME ($HOME) is not your home folder: it belongs to another user or does not exist." >&2
  say "Run install.sh as the user who plays, in that user's own session; nothing was changed." >&2
  exit 1
fi
# The desktop's data folder, as the menu and the file type lookup read it (a relative value is
# to be ignored, says the base directory rule).
data=$HOME/.local/share
case ${XDG_DATA_HOME:-} in
  /*) data=${XDG_DATA_HOME%/} ;;
esac
local=$HOME/.local
bin=$local/bin
nl='
'
case $HOME$data in
  *"$nl"*)
    say "Your home or data folder's name holds a line break, which install.sh cannot list;" >&2
    say "nothing was changed." >&2
    exit 1
    ;;
esac
manifest=$data/dornvex/installed-files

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

# Whether $1 is a path this may remove: absolute, inside ~/.local or the data folder (or one of
# those two itself, for a folder), without a . or .. part. A manifest is a file in the player's
# home that anything could have edited: nothing outside these is ever touched.
removable() {
  case /$1/ in
    *"/../"* | *"/./"*) return 1 ;;
  esac
  case $1 in
    "$local"/?* | "$data"/?*) return 0 ;;
    "$local" | "$data") [ "$2" = dir ] ;;
    *) return 1 ;;
  esac
}

# Removes the files and then the folders the manifest lists (folders only if this made them
# and they are empty again), then the manifest itself.
remove_installed() {
  [ -f "$manifest" ] || return 0
  while IFS= read -r line; do
    case $line in
      "file "*)
        if removable "${line#file }" file; then
          rm -f -- "${line#file }"
        else
          say "Left alone (not a file install.sh puts in place): ${line#file }" >&2
        fi
        ;;
    esac
  done <"$manifest"
  dirs=$(sed -n 's/^dir //p' "$manifest" | sort -r)  # deepest first
  rm -f -- "$manifest"
  printf '%s\n' "$dirs" | while IFS= read -r dir; do
    [ -n "$dir" ] || continue
    if ! removable "$dir" dir; then
      say "Left alone (not a folder install.sh makes): $dir" >&2
      continue
    fi
    case $dir in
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

# Adds a line to the manifest; until the manifest is started, the lines wait.
pending=
manifest_started=
record() {
  if [ -n "$manifest_started" ]; then
    printf '%s\n' "$1" >>"$manifest"
  else
    pending=$pending$1$nl
  fi
}

# Creates a folder and its missing parents, recording each one it makes.
make_dir() {
  [ -z "$1" ] || [ -d "$1" ] && return 0
  make_dir "${1%/*}"
  mkdir -- "$1"
  record "dir $1"
}

# One argument of a desktop entry's Exec key. Reserved characters need double quotes, inside
# which \ " ` $ take a backslash; % is doubled (a field code otherwise); and the key's value is
# a string, whose own rule doubles every backslash on top.
exec_arg() {
  case $1 in
    *[!A-Za-z0-9/._+=-]*) arg=\"$(printf '%s' "$1" | sed 's/[\\"`$]/\\&/g')\" ;;
    *) arg=$1 ;;
  esac
  printf '%s' "$arg" | sed -e 's/%/%%/g' -e 's/\\/\\\\/g'
}

if [ "$action" = uninstall ]; then
  if [ ! -f "$manifest" ]; then
    say "Dornvex is not installed in $data (there is no $manifest)."
    exit 0
  fi
  remove_installed
  refresh
  say "Dornvex removed from your home folder."
  exit 0
fi

if [ ! -x "$here/bin/dornvex" ]; then
  say "Run install.sh from the unpacked Dornvex folder (bin/dornvex is missing beside it)." >&2
  exit 1
fi

# A new install replaces the last one completely.
remove_installed
trap 'status=$?; if [ "$status" -ne 0 ]; then
  say "Installing Dornvex failed; what was put in place until then is removed by:" >&2
  say "  sh $data/dornvex/install.sh --uninstall" >&2; fi' EXIT
make_dir "$data/dornvex"
printf '%s' "$pending" >"$manifest"
manifest_started=1
# A copy of this script comes first, so that even a failed install can be taken back.
record "file $data/dornvex/install.sh"
cp -- "$0" "$data/dornvex/install.sh"
files=$(cd -- "$here" && find bin share -type f | LC_ALL=C sort)
printf '%s\n' "$files" | while IFS= read -r file; do
  case $file in
    bin/*) target=$bin/${file#bin/} mode=755 ;;
    share/*) target=$data/${file#share/} mode=644 ;;
  esac
  make_dir "${target%/*}"
  record "file $target"
  if [ "$file" = share/applications/dornvex.desktop ]; then
    # Desktops do not always search ~/.local/bin: the entry names the launcher by its path (it
    # starts the dornvex beside it). GLib looks for the program before expanding %%, so a path
    # with a % in it goes to sh as an argument.
    exec="$(exec_arg "$bin/dornvex-open") %f"
    case $bin in *%*) exec="sh $exec" ;; esac
    while IFS= read -r line; do
      case $line in
        Exec=*) printf 'Exec=%s\n' "$exec" ;;
        *) printf '%s\n' "$line" ;;
      esac
    done <"$here/$file" >"$target"
  else
    cp -- "$here/$file" "$target"
  fi
  chmod "$mode" "$target"
done
trap - EXIT
refresh

# One sentence a line: a terminal and a dialog box each wrap them their own way.
say "Dornvex is installed for you."
say "Double-click the game's kvz.exe in your file manager: Dornvex opens in the game's folder (Wine stays under Open With). Dornvex is in the menu too."
say "dornvex, dornvex-cli and dornvex-open are in $bin."
case ":${PATH:-}:" in
  *":$bin:"*) ;;
  *) say "To run dornvex-cli by name in a terminal, add $bin to your PATH." ;;
esac
# The window program asks the system for glibc $glibc_needed; dornvex-cli needs nothing.
have=$(getconf GNU_LIBC_VERSION 2>/dev/null | sed 's/^glibc //') || have=
if [ -n "$have" ] &&
   [ "$(printf '%s\n%s\n' "$glibc_needed" "$have" | sort -t. -k1,1n -k2,2n | head -1)" != "$glibc_needed" ]; then
  say "Note: this system's glibc is $have; the window program needs $glibc_needed or newer and will not start here."
  say "dornvex-cli works: in the game's folder run  $bin/dornvex-cli set 1920x1080"
fi
# Steam runs a game's Launch Options in a shell: the program's name is quoted where it needs it.
cli_word=$bin/dornvex-cli
case $cli_word in
  *[!A-Za-z0-9_./-]*) cli_word="'$(printf '%s' "$cli_word" | sed "s/'/'\\\\''/g")'" ;;
esac
say "To fit the game to the screen at every start (Gaming Mode on the Steam Deck too), set its Launch Options in Steam (the game's Properties > General) to:"
say "  $cli_word launch %command%"
say "Remove it again with \"Uninstall Dornvex\" in the unpacked folder, or in a terminal:"
say "  sh $data/dornvex/install.sh --uninstall"
