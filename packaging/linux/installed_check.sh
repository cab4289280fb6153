#!/usr/bin/env bash
# Run inside a fresh Debian where the package has just been installed (scripts/debian_package.sh):
# the command line's version, the installed samples' CSV in out/ and the window started on Xvfb
# from its installed path, its screen in out/ as XWD. Usage: installed_check.sh VERSION OUT
set -euo pipefail
version=$1
out=$2
mkdir -p "$out"

[ "$(command -v merovac-cli)" = /usr/bin/merovac-cli ]
[ "$(merovac-cli --version)" = "merovac-cli $version" ]
echo "installed: $(merovac-cli --version)"

# Status 1: one sample is meant to be refused.
(cd /usr/share/merovac/samples && merovac-cli --csv - .) >"$out/samples.csv" || [ $? -eq 1 ]
echo "installed samples: $(($(wc -l <"$out/samples.csv") - 1)) pictures in the CSV"

mkdir -p /tmp/screen /tmp/home
Xvfb -displayfd 3 -nolisten tcp -fbdir /tmp/screen -screen 0 1400x900x24 3>/tmp/display 2>/tmp/xvfb.log &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s /tmp/display ] && break; sleep 0.1; done
[ -s /tmp/display ] || { cat /tmp/xvfb.log >&2; exit 1; }
export DISPLAY=:$(cat /tmp/display)
cd /tmp/home
export HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
/usr/bin/merovac 2>"$out/merovac.log" &
merovac=$!
if ! timeout 60 xdotool search --sync --onlyvisible --name '^Merovac$' >/dev/null; then
  echo "merovac: no window titled \"Merovac\" within a minute" >&2
  cat "$out/merovac.log" >&2
  exit 1
fi
echo "merovac: window \"Merovac\" shown"
# Time to paint the window before its screen is kept.
sleep 2
cp /tmp/screen/Xvfb_screen0 "$out/window.xwd"
kill $merovac
