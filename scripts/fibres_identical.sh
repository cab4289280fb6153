#!/usr/bin/env bash
# Compares what two builds of the command line make of every fibre, byte for byte: the
# segments table, the per-picture table and the log of `--fibres all` on drawn mats of many
# kinds (draw-mats) and on the bundled samples, each polarity, one job (the segments on
# several threads) and one job per picture (one thread each).
#   scripts/fibres_identical.sh BEFORE_CLI AFTER_CLI [DRAW_MATS]
# DRAW_MATS: the draw-mats program (default build/tools/draw-mats).
set -euo pipefail
cd "$(dirname "$0")/.."
before=$1
after=$2
draw=${3:-build/tools/draw-mats}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$draw" "$work/mats"
cp samples/*.bmp samples/*.png "$work/mats/"

different=0
for polarity in auto dark bright; do
  for jobs in 1 24; do
    for build in before after; do
      cli=$before
      [ "$build" = after ] && cli=$after
      out="$work/$build-$polarity-$jobs"
      mkdir -p "$out"
      "$cli" --fibres all --polarity "$polarity" --jobs "$jobs" --quiet --csv "$out/pictures.csv" \
        --segments "$out/segments.csv" "$work/mats" > "$out/log.txt" 2> "$out/errors.txt" || true
    done
    for file in pictures.csv segments.csv log.txt errors.txt; do
      if ! cmp -s "$work/before-$polarity-$jobs/$file" "$work/after-$polarity-$jobs/$file"; then
        echo "differs: --polarity $polarity --jobs $jobs $file"
        diff "$work/before-$polarity-$jobs/$file" "$work/after-$polarity-$jobs/$file" | head -5
        different=1
      fi
    done
  done
done
segments=$(($(wc -l < "$work/after-auto-1/segments.csv") - 1))
pictures=$(ls "$work/mats" | wc -l)
if [ $different -ne 0 ]; then
  echo "fibres_identical: the builds differ"
  exit 1
fi
echo "fibres_identical: the same tables and logs for $pictures pictures ($segments segments with auto polarity)"
