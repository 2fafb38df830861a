#!/usr/bin/env bash
# Runs a command against a private, headless X server (with a window manager when asked), so
# window tests need no desktop and never touch the developer's one.
#   with_xvfb.sh [--wm] [--screen WIDTHxHEIGHT] command args...
# The screen is 1024x768 unless asked otherwise (a window scaled 3x and its dropped list need
# more).
set -euo pipefail
wm=0
screen=1024x768
while [[ "${1:-}" == --* ]]; do
  case $1 in
    --wm) wm=1; shift ;;
    --screen) screen=$2; shift 2 ;;
    *) break ;;
  esac
done

exec {fd}< <(exec Xvfb -displayfd 1 -screen 0 "${screen}x24" -nolisten tcp -noreset 2>/dev/null)
xvfb_pid=$!
read -r -t 60 -u "$fd" number || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
pids=("$xvfb_pid")
if ((wm)); then
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
fi
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
if ((wm)); then
  # The tests expect a managed desktop: wait until the manager answers (polled; the limit is
  # many times what a loaded machine takes), and stop if it never does.
  for _ in $(seq 1200); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.05; done
  wmctrl -m >/dev/null 2>&1 || { echo "the window manager did not start" >&2; exit 1; }
fi
"$@"
