#!/usr/bin/env bash
# Sets everything up, then measures the bundled sample pictures and opens the program on them.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
build/cli/merovac-cli samples || true
if [ -x build/app/merovac ]; then
  exec build/app/merovac
fi
