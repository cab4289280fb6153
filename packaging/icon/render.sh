#!/usr/bin/env bash
# Renders merovac.svg into the PNG sizes the desktops ask for and the Windows icon merovac.ico
# (16 to 48 pixels as bitmaps, 256 as PNG). Run after changing the SVG and commit the results;
# the build only copies them. Needs librsvg2-bin and icoutils.
set -euo pipefail
cd "$(dirname "$0")"
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" merovac.svg -o "merovac-$size.png"
done
icotool -c -o merovac.ico merovac-16.png merovac-24.png merovac-32.png merovac-48.png \
  -r merovac-256.png
