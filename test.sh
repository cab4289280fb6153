#!/usr/bin/env bash
# Sets everything up, builds and runs every test; exits non-zero on any failure. Extra
# arguments go to the CMake configuration (CI: -DMEROVAC_WARNINGS_AS_ERRORS=ON).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
