#!/usr/bin/env bash
# An archive measured in four parts by GNU parallel, as docs/cluster.md shows it: each part
# writes its own CSV (only the first with the header) and the parts joined are byte for byte
# the CSV of one run over the whole list. Also the list from standard input in pieces
# (parallel --pipe) and NUL-separated (find -print0).
#
#   parallel_join.sh MEROVAC_CLI SAMPLES_DIR
#
# Exits 77 (skipped) when GNU parallel is not installed.
set -euo pipefail
cli=$(realpath "$1") samples=$(realpath "$2")

command -v parallel >/dev/null || { echo "parallel_join: skipped, no GNU parallel (apt-get install parallel)"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/merovac-parallel-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir pictures lists
# Four copies of the samples under other names: 36 pictures, some of them refused.
for copy in a b c d; do
  for f in "$samples"/*.bmp "$samples"/*.png; do cp "$f" "pictures/${copy}_$(basename "$f")"; done
done
find pictures -type f | LC_ALL=C sort > list.txt

# Exit status 1: some pictures are refused.
run() { "$cli" --quiet "$@" || [ $? -eq 1 ]; }
run --files-from list.txt --csv one.csv > /dev/null

# Four contiguous parts, in the list's order.
split -n l/4 -d list.txt lists/part.
export cli
parallel --will-cite --sshlogin : \
  '"$cli" --quiet --files-from {} --csv {}.csv $( [ {#} -gt 1 ] && echo --no-header ) > /dev/null || [ $? -eq 1 ]' \
  ::: lists/part.0?
cat lists/part.0?.csv > joined.csv
[ "$(wc -l < one.csv)" -eq 37 ] || { echo "parallel_join: one run gave $(wc -l < one.csv) lines"; exit 1; }
cmp joined.csv one.csv || { echo "parallel_join: the joined parts differ from one run's CSV"; exit 1; }

# The list on standard input, cut into pieces of 7 names, each measured without the header.
parallel --will-cite --pipe -k -N 7 '"$cli" --quiet --files-from - --no-header --csv - || [ $? -eq 1 ]' \
  < list.txt > piped.csv
cmp piped.csv <(tail -n +2 one.csv) || { echo "parallel_join: the piped parts differ"; exit 1; }

# NUL-separated names.
tr '\n' '\0' < list.txt | run --null --files-from - --csv - > null.csv
cmp null.csv one.csv || { echo "parallel_join: the NUL-separated list differs"; exit 1; }
echo "parallel_join: 4 parts joined, 6 piped pieces and a NUL-separated list equal one run's CSV"
