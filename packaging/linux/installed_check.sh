#!/usr/bin/env bash
# Run inside a fresh Debian where the package has just been installed (scripts/debian_package.sh):
# the command line's version, the installed samples' CSV in out/, the window started on Xvfb
# from its installed path (its screen in out/ as XWD) and as the desktop's "Open with" starts it
# for a BMP picture. Usage: installed_check.sh VERSION OUT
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

# The Python module, where its package is installed too: the same samples, the CSV's figures.
if dpkg-query -W -f='${Status}' python3-merovac 2>/dev/null | grep -q "install ok installed"; then
  (cd /usr/share/merovac/samples && python3 - "$version" "$out/samples.csv") <<'PYTHON'
import csv, sys
import merovac
assert merovac.__version__ == sys.argv[1], merovac.__version__
rows = list(csv.DictReader(open(sys.argv[2], encoding="utf-8")))
for row, result in zip(rows, merovac.measure_many([row["path"] for row in rows])):
    for name, value in result.as_dict().items():
        text = row[name]
        expected = None if text == "" else type(value)(text) if value is not None else text
        assert value == expected, (row["path"], name, value, text)
print(f"installed python3-merovac {merovac.__version__}: {len(rows)} samples as in the CSV")
PYTHON
fi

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
# Waits for a window whose title matches $1.
window_shown() {
  if ! timeout 60 xdotool search --sync --onlyvisible --name "$1" >/dev/null; then
    echo "merovac: no window titled $1 within a minute" >&2
    cat "$out/merovac.log" >&2
    exit 1
  fi
  echo "merovac: window $1 shown"
}

/usr/bin/merovac 2>"$out/merovac.log" &
merovac=$!
window_shown '^Merovac$'
# Time to paint the window before its screen is kept.
sleep 2
cp /tmp/screen/Xvfb_screen0 "$out/window.xwd"
kill $merovac
wait $merovac 2>/dev/null || true

# "Open with" Merovac for a BMP picture, as the desktop entry's command line says: the window
# opens the picture, its path the window's title.
picture=/usr/share/merovac/samples/fibre_3deg_w80.bmp
command=$(sed -n 's/^Exec=//p' /usr/share/applications/cz.merovac.merovac.desktop)
[ "$command" = "merovac %f" ] || { echo "the desktop entry starts $command" >&2; exit 1; }
grep -qx 'MimeType=image/bmp;' /usr/share/applications/cz.merovac.merovac.desktop
merovac "$picture" 2>>"$out/merovac.log" &
merovac=$!
window_shown "$picture\$"
kill $merovac
