#!/usr/bin/env bash
# The tables of a small batch read back by a CSV reader and by openpyxl (read_back.py), and by
# LibreOffice Calc where it is installed: the
# samples, a name a spreadsheet would take for a formula, one with a stray byte and a picture
# that fails.
#
#   read_back.sh MEROVAC_CLI SAMPLES_DIR
#
# Exits 77 (skipped) when Python has no openpyxl (apt-get install python3-openpyxl).
set -euo pipefail
cli=$1 samples=$2
python=/usr/bin/python3
if ! "$python" -c 'import openpyxl' 2>/dev/null; then
  echo "read_back: skipped, no openpyxl (apt-get install python3-openpyxl)"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/merovac-tables-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/pictures"
cp "$samples"/*.bmp "$work/pictures/"
cp "$samples/fibre_3deg_w80.bmp" "$work/pictures/=1+1.bmp"
cp "$samples/fibre_3deg_w80.bmp" "$work/pictures/'quoted.bmp"
cp "$samples/fibre_3deg_w80.bmp" "$work/pictures/$(printf 'stray\x9b.bmp')"
printf 'BM' > "$work/pictures/damaged.bmp"
status=0
"$cli" --quiet --scale 0.5 --csv "$work/plain.csv" --xlsx "$work/t.xlsx" "$work/pictures" > /dev/null || status=$?
[ "$status" -le 1 ] || { echo "merovac-cli failed with $status"; exit 1; }
status=0
"$cli" --quiet --scale 0.5 --csv-style excel-cs --csv "$work/cs.csv" "$work/pictures" > /dev/null || status=$?
[ "$status" -le 1 ] || { echo "merovac-cli failed with $status"; exit 1; }
# The stray byte stays in the CSVs; the reader takes them as UTF-8, so it is replaced there as
# the workbook replaces it.
for table in plain cs; do
  "$python" -c 'import sys; t = open(sys.argv[1], "rb").read().decode("utf-8", "replace"); open(sys.argv[1], "w", encoding="utf-8", newline="").write(t)' "$work/$table.csv"
done
# Where LibreOffice is installed, Calc opens the workbook too and saves each sheet as CSV.
calc=()
if command -v soffice > /dev/null; then
  HOME=$work soffice --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
    --outdir "$work/calc" "$work/t.xlsx" > /dev/null 2>&1
  calc=("$work/calc/t-Výsledky.csv")
else
  echo "read_back: no LibreOffice (soffice), the workbook is read by openpyxl only"
fi
"$python" "$(dirname "$0")/read_back.py" "$work/plain.csv" "$work/cs.csv" "$work/t.xlsx" "${calc[@]}"
