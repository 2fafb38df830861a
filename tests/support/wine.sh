#!/usr/bin/env bash
# Runs Windows programs of a cross build under Wine, on a private headless X server, with one
# Wine prefix per build folder (DIR, normally <build>/wine).
#
#   wine.sh DIR program.exe args...   run one program (the build's CMAKE_CROSSCOMPILING_EMULATOR)
#   wine.sh DIR --start [keeper.exe]  start a session: Xvfb, the prefix (made once), a keeper
#   wine.sh DIR --stop                end the session: wineserver -k, Xvfb
#   wine.sh DIR --env                 print the session's environment as shell assignments
#   wine.sh DIR --exec command args   run a Linux command in the session (DISPLAY, WINEPREFIX)
#
# Inside a session every program finds the X server and a warm wineserver; the keeper, a Wine
# process that only waits with a hidden window, stops Wine from shutting its services and its
# desktop down between two programs (about 3 s each time, and a desktop started again by a test
# would hold that test's output open). Without a session, a program gets a session of its own.
# Every Wine process gets a DISPLAY: one started without could leave a wineserver behind whose
# desktop never comes up.
set -euo pipefail

[[ $# -ge 2 ]] || { echo "usage: $0 DIR (program args... | --start [keeper] | --stop | --env)" >&2; exit 2; }
dir=$(realpath -m "$1")
shift
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
session=$dir/session.env
log=$dir/session.log

export WINEPREFIX=$dir/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
unset WINESERVER WINELOADER
# Wine turns Unix file names into Windows ones through the locale: without a UTF-8 one (a bare
# root login, cron, env -i) a name outside ASCII does not survive the trip. The tests must not
# depend on the caller's locale, so every Wine process gets the same one.
export LC_ALL=C.UTF-8
unset LANGUAGE

alive() { [[ -n ${1:-} ]] && kill -0 "$1" 2>/dev/null; }

# Loads the running session's DISPLAY and pids; false when there is none.
load_session() {
  [[ -f $session ]] || return 1
  # shellcheck disable=SC1090
  source "$session"
  alive "${XVFB_PID:-}" || return 1
  export DISPLAY
}

# The prefix, made once: Wine's own set-up, the fonts Debian's Wine leaves outside it (else
# "MS Sans Serif" falls back to another face), and the settings in wine-settings.reg.
prepare_prefix() {
  local stamp=$WINEPREFIX/.dornvex-ready
  local wanted
  wanted=$(md5sum <"$here/wine-settings.reg")
  [[ -f $stamp && $(cat "$stamp") == "$wanted" ]] && return 0
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$WINEPREFIX"
    wine wineboot -i >>"$log" 2>&1
    wineserver -w
  fi
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  local reg=$here/wine-settings.reg
  wine regedit /S "Z:${reg//\//\\}" >>"$log" 2>&1
  wineserver -w
  echo "$wanted" >"$stamp"
}

# The lock is released on the way out: Xvfb, the wineserver and the keeper inherit its file, and
# a lock held through them would keep the next --start waiting for the whole session.
start_session() {
  local keeper=${1:-}
  mkdir -p "$dir"
  exec {lock}>"$dir/session.lock"
  flock "$lock"
  if load_session; then
    flock -u "$lock"
    return 0
  fi
  : >"$log"
  # Started in a session of their own with no tie to the caller's terminal or pipes, so a test
  # runner waiting for its output is never kept waiting by them.
  local fifo=$dir/displayfd
  rm -f "$fifo" && mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$fifo" </dev/null >>"$log" 2>&1 &
  XVFB_PID=$!
  local number
  read -r -t 60 number <"$fifo" || { echo "Xvfb did not start (see $log)" >&2; exit 1; }
  rm -f "$fifo"
  DISPLAY=:$number
  export DISPLAY
  prepare_prefix
  KEEPER_PID=
  if [[ -n $keeper ]]; then
    setsid wine "$keeper" </dev/null >>"$log" 2>&1 &
    KEEPER_PID=$!
  fi
  # One program run to its end: the session is ready only once Wine's services are up, or the
  # first test pays their start-up (seen to exceed its time limit on a loaded machine).
  wine cmd /c exit 0 </dev/null >>"$log" 2>&1 || true
  printf 'DISPLAY=%s\nXVFB_PID=%s\nKEEPER_PID=%s\n' "$DISPLAY" "$XVFB_PID" "$KEEPER_PID" >"$session"
  flock -u "$lock"
}

stop_session() {
  [[ -f $session ]] || return 0
  # shellcheck disable=SC1090
  source "$session"
  export DISPLAY
  wineserver -k 2>/dev/null || true
  alive "${KEEPER_PID:-}" && kill "$KEEPER_PID" 2>/dev/null
  alive "${XVFB_PID:-}" && kill "$XVFB_PID" 2>/dev/null
  rm -f "$session"
}

case "$1" in
  --start) start_session "${2:-}" ;;
  --stop) stop_session ;;
  --env)
    load_session || { echo "no Wine session in $dir" >&2; exit 1; }
    printf 'export DISPLAY=%q WINEPREFIX=%q WINEARCH=%q WINEDEBUG=%q WINEDLLOVERRIDES=%q\n' \
      "$DISPLAY" "$WINEPREFIX" "$WINEARCH" "$WINEDEBUG" "$WINEDLLOVERRIDES"
    ;;
  --exec | *)
    command=(wine "$@")
    [[ $1 == --exec ]] && command=("${@:2}")
    if load_session; then exec "${command[@]}"; fi
    # A session for this one program; programs started like this take turns.
    mkdir -p "$dir"
    exec {turn}>"$dir/transient.lock"
    flock "$turn"
    start_session
    status=0
    "${command[@]}" || status=$?
    stop_session
    exit "$status"
    ;;
esac
