#!/usr/bin/env bash
# The HTML report of a small batch in a real browser (headless Chromium): the page's table
# has one row per picture, the histogram's bars add up to the measured pictures, a name
# that is markup shows as text, suspect and refused rows stand out, the sorting script works,
# thumbnails decode, and the page
# logs no script error and asks for nothing from outside. A screenshot is kept.
#
#   report_in_browser.sh MEROVAC_CLI SAMPLES_DIR ARTEFACTS_DIR
#
# Exits 77 (skipped) when no Chromium is installed, unless MEROVAC_REQUIRE_BROWSER=1.
set -euo pipefail
cli=$1 samples=$2 artefacts=$3

. "$(dirname "$0")/browser_page.sh"
need_browser

work=$(mktemp -d "${TMPDIR:-/tmp}/merovac-browser-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/pictures"
cp "$samples"/*.bmp "$samples"/*.png "$work/pictures/"
cp "$samples/fibre_3deg_w80.bmp" "$work/pictures/<script>alert(1).bmp"
# A failed row: the samples' pictures all read.
printf 'BM' > "$work/pictures/damaged.bmp"

status=0
"$cli" --quiet --scale 0.5 --csv "$work/r.csv" --overlay "$work/overlays" --report "$work/r.html" \
  "$work/pictures" > /dev/null || status=$?
if [ "$status" -gt 1 ]; then echo "merovac-cli failed with $status"; exit 1; fi
pictures=$(($(wc -l < "$work/r.csv") - 1))
measured=$(grep -c '^[^,]*,measured,' "$work/r.csv" || true)
suspect=$(grep -c ',suspect,' "$work/r.csv" || true)

# The checks, once the page has loaded.
cat > "$work/check.js" <<JS
  const rows = () => [...document.querySelectorAll('#pictures tbody tr')];
  expect('rows', rows().length, $pictures);
  let bars = 0;
  for (const bar of document.querySelectorAll('#histogram rect.bar')) bars += Number(bar.dataset.count);
  expect('bars', bars, $measured);
  expect('counted', document.getElementById('count-measured').textContent, String($measured));
  const images = [...document.querySelectorAll('#pictures img')];
  expect('thumbnails', images.length, $measured);
  expect('decoded', images.filter(i => i.complete && i.naturalWidth > 0).length, $measured);
  // Suspect and refused rows stand out from the ok ones.
  expect('suspect rows', document.querySelectorAll('#pictures tr.suspect').length, $suspect);
  const colour = kind => getComputedStyle(document.querySelector('#pictures tbody tr' + kind)).backgroundColor;
  for (const kind of ['.suspect', '.refused', '.failed'])
    if (colour(kind) === colour('.measured:not(.suspect)')) problems.push(kind + ' rows look like ok rows');
  expect('markup name', rows().filter(r => r.cells[1].textContent === '<script>alert(1).bmp').length, 1);
  for (const element of document.querySelectorAll('[src],[href]')) {
    const target = element.getAttribute('src') ?? element.getAttribute('href');
    if (!target.startsWith('data:')) problems.push('loads ' + target);
  }
  const fetched = performance.getEntriesByType('resource').filter(r => !r.name.startsWith('data:'));
  expect('resources fetched', fetched.length, 0);
  // Sorting by width: ascending, then descending; pictures without a width stay last.
  const heading = [...document.querySelectorAll('#pictures th')].findIndex(h => h.textContent === 'Šířka [px]');
  const widths = () => rows().map(r => r.cells[heading].dataset.v).filter(v => v !== '').map(Number);
  const sorted = (list, sign) => list.every((v, i) => i === 0 || sign * (v - list[i - 1]) >= 0);
  document.querySelectorAll('#pictures th')[heading].click();
  if (!sorted(widths(), 1)) problems.push('not sorted up: ' + widths());
  document.querySelectorAll('#pictures th')[heading].click();
  if (!sorted(widths(), -1)) problems.push('not sorted down: ' + widths());
  expect('rows after sorting', rows().length, $pictures);
JS
check_page "$work" "$work/r.html" "$work/check.js"

mkdir -p "$artefacts"
screenshot "$work" "$work/r.html" "$artefacts/report.png"
cp "$work/r.html" "$artefacts/report.html"
echo "report_in_browser: PASS ($pictures pictures, $measured measured, $suspect suspect; screenshot $artefacts/report.png)"
