#!/usr/bin/env bash
# Sets everything up, then measures the bundled sample pictures and opens the program on them.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
build/cli/merovac-cli samples || true
[ -x build/app/merovac ] || exit 0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "The window needs a graphical session, and none was found (DISPLAY is not set)."
  echo "The measurements above come from the command line, build/cli/merovac-cli."
  exit 0
fi
exec build/app/merovac
