#!/usr/bin/env bash
# What the screen reader's view costs at start-up: dornvex to its first drawn frame (and its peak
# memory) with no session bus, with one whose accessibility is off (org.a11y.Status IsEnabled
# false: the program asks and goes on), and with one whose accessibility is on (ATK and the
# bridge loaded, the window registered), and then the time until a screen reader finds it on
# the bus. Against the yardstick of the same program built without any of it when given, as
# the first of them. The starts take turns (first_frame).
#   bash bench/accessibility_bench.sh [build-dir] [yardstick-dornvex]   (default: build/release)
# e.g. the yardstick built from the commit before the accessibility layer:
#   git archive COMMIT | tar -x -C /tmp/before && (cd /tmp/before && cmake --preset release &&
#   cmake --build --preset release --target dornvex)   then   .../build/release/app/dornvex
bench_targets="first_frame dornvex"
source "$(dirname "$0")/prepare.sh"
runs=${RUNS:-30}
yardstick=${2:+$(realpath "$2")}

# The buses' daemons, ended on exit (the launcher and the registry go with their bus).
stop_buses() {
  [[ -s $scratch/daemons ]] && xargs kill <"$scratch/daemons" 2>/dev/null
  rm -rf "$scratch"
}
trap stop_buses EXIT

# A private session bus whose accessibility is on or off; the launcher (and on the registry's
# first use, the registry) starts through the property's setting, as on a desktop.
start_bus() {
  local lines
  mapfile -t lines < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  echo "${lines[1]}" >>"$scratch/daemons"
  DBUS_SESSION_BUS_ADDRESS=${lines[0]} dbus-send --session --print-reply --dest=org.a11y.Bus \
    /org/a11y/bus org.freedesktop.DBus.Properties.Set string:org.a11y.Status \
    string:IsEnabled "variant:boolean:$1" >/dev/null
  echo "${lines[0]}"
}
off=$(start_bus false)
on=$(start_bus true)

# One wrapper per setting, all alike, so each start costs the same shell.
wrap() {
  local name=$1 program=$2 address=$3
  printf '#!/bin/sh\nunset XDG_RUNTIME_DIR\n%s exec "%s"\n' \
    "${address:+DBUS_SESSION_BUS_ADDRESS='$address' export DBUS_SESSION_BUS_ADDRESS;}" \
    "$program" >"$scratch/$name"
  [[ -n $address ]] || sed -i '2a unset DBUS_SESSION_BUS_ADDRESS' "$scratch/$name"
  chmod +x "$scratch/$name"
}
programs=()
if [[ -n $yardstick ]]; then
  wrap before-no-bus "$yardstick" ""
  programs+=("$scratch/before-no-bus" --)
fi
wrap no-bus "$build/app/dornvex" ""
wrap bus-off "$build/app/dornvex" "$off"
wrap bus-on "$build/app/dornvex" "$on"
programs+=("$scratch/no-bus" -- "$scratch/bus-off" -- "$scratch/bus-on")
"$root/tests/support/with_xvfb.sh" "$build/bench/first_frame" "$runs" "${programs[@]}"
# And with accessibility on: until a screen reader finds the program on the bus (the bridge is
# started once the first frame is on the screen).
DBUS_SESSION_BUS_ADDRESS=$on "$root/tests/support/with_xvfb.sh" \
  /usr/bin/python3 "$root/bench/bus_ready.py" "$runs" "$build/app/dornvex"
