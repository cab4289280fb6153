#!/usr/bin/env bash
# Runs a Windows test program under wine for ctest: run_under_wine.sh WINE PROGRAM [ARGS...]
#
# A wine process that finds no wine system processes running (services.exe, winedevice.exe,
# plugplay.exe, ...) starts them, and they inherit its stderr. They live as long as the wine
# server, so ctest, which waits for the end of a test's output pipe, waited for them until its
# time limit although the test had passed and ended. The program's output therefore goes
# through a file that only it and what it starts hold, copied to ctest's pipe as it grows and
# up to the program's end.
#
# Seen under wine 8.0 with many tests started at once: now and then wine failed to start a
# program at all, which then failed at once without a line of output. Such a start is tried
# once more; a program that ran and failed is not.
set -u
wine=$1
shift
output=$(mktemp)
trap 'rm -f "$output"' EXIT
run() {
  "$wine" "$@" >"$output" 2>&1 &
  local program=$!
  tail -n +1 -s 0.1 -f --pid="$program" "$output" &
  local copier=$!
  wait "$program"
  status=$?
  # The program is reaped: tail sees it gone, copies the rest and ends.
  wait "$copier"
}
run "$@"
if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
  echo "run_under_wine.sh: the program ended with status $status before its first line; started again" >&2
  run "$@"
fi
exit "$status"
