#!/usr/bin/env bash
# Runs a command after setting Xft.dpi on the current X server, as a desktop with display
# scaling does. Meant for a private server (with_xvfb.sh), whose resources it overwrites.
#   at_dpi.sh DPI command args...
set -euo pipefail
dpi=$1
shift
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t%s\n' "$dpi")"
exec "$@"
