#!/usr/bin/env bash
# Runs a command on a real X server of its own (Xvfb), as the window meets a user. Xvfb picks
# a free display itself, so parallel runs and other users never share one.
set -euo pipefail
display_file=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1400x900x24 3>"$display_file" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
display=$(head -n 1 "$display_file")
if [ -z "$display" ]; then
  echo "on_xvfb.sh: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
