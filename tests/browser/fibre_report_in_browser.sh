#!/usr/bin/env bash
# The HTML report of a --fibres all run in a real browser (headless Chromium): the run's and
# each picture's histograms add up to the segments of the --segments table, each measured
# picture has its section with a thumbnail that decodes and shows its segments in the verdicts'
# colours, the table's links lead to the sections, and the page logs no script error and asks
# for nothing from outside. A screenshot is kept.
#
#   fibre_report_in_browser.sh MEROVAC_CLI SOURCE_DIR ARTEFACTS_DIR
#
# Exits 77 (skipped) when no Chromium is installed, unless MEROVAC_REQUIRE_BROWSER=1.
set -euo pipefail
cli=$1 source=$2 artefacts=$3

. "$(dirname "$0")/browser_page.sh"
need_browser

work=$(mktemp -d "${TMPDIR:-/tmp}/merovac-fibre-browser-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/pictures"
cp "$source/tests/data/fibre_mat_20.png" "$source/samples/fibre_3deg_w80.bmp" "$source/samples/too_small_80x60.bmp" \
  "$work/pictures/"

status=0
"$cli" --quiet --fibres all --csv "$work/r.csv" --segments "$work/s.csv" --report "$work/r.html" \
  "$work/pictures" > /dev/null || status=$?
if [ "$status" -gt 1 ]; then echo "merovac-cli failed with $status"; exit 1; fi

# What the tables say the page must show, by column name.
expected=$(python3 - "$work/r.csv" "$work/s.csv" <<'PY'
import csv, json, sys
pictures = list(csv.DictReader(open(sys.argv[1], newline='')))
segments = list(csv.DictReader(open(sys.argv[2], newline='')))
measured = [p for p in pictures if p['status'] == 'measured']
print(json.dumps({
    'pictures': len(pictures),
    'measured': len(measured),
    'widths': sum(1 for s in segments if s['width_px'] != ''),
    'ok': sum(1 for s in segments if s['quality'] == 'ok'),
    'perPicture': [int(p['fibre_ok_segments']) for p in measured],
    'segmentsPerPicture': [int(p['fibre_segments']) for p in measured],
}))
PY
)

cat > "$work/check.js" <<JS
  const wanted = $expected;
  const sum = selector => [...document.querySelectorAll(selector)].reduce((n, bar) => n + Number(bar.dataset.count), 0);
  expect('rows', document.querySelectorAll('#pictures tbody tr').length, wanted.pictures);
  expect('counted', document.getElementById('count-measured').textContent, String(wanted.measured));
  expect('run widths', sum('#fibres-run-widths rect.bar'), wanted.widths);
  expect('run orientations', sum('#fibres-run-orientations rect.bar'), wanted.ok);
  const sections = [...document.querySelectorAll('section.fibre-picture')];
  expect('sections', sections.length, wanted.measured);
  sections.forEach((section, k) => {
    expect('orientations ' + section.id, sum('#' + section.id + '-orientations rect.bar'), wanted.perPicture[k]);
    expect('segments ' + section.id, section.querySelector('[data-name=segments]').textContent,
           String(wanted.segmentsPerPicture[k]));
    const image = section.querySelector('img.fibre-view');
    if (!image || !image.complete || image.naturalWidth === 0) { problems.push('no thumbnail in ' + section.id); return; }
    if (Math.max(image.naturalWidth, image.naturalHeight) > 320) problems.push('thumbnail too large in ' + section.id);
    // The ok segments' green is on it wherever the picture has ok segments.
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let green = 0;
    for (let i = 0; i < pixels.length; i += 4) green += pixels[i] === 0 && pixels[i + 1] === 200 && pixels[i + 2] === 0;
    if ((green > 0) !== (wanted.perPicture[k] > 0)) problems.push(section.id + ' green pixels: ' + green);
  });
  for (const link of document.querySelectorAll('#pictures a'))
    if (!document.getElementById(link.getAttribute('href').slice(1))) problems.push('link to nothing: ' + link.href);
  expect('links', document.querySelectorAll('#pictures a[href^="#fibres-"]').length, 2 * wanted.measured);
  for (const element of document.querySelectorAll('[src]'))
    if (!element.getAttribute('src').startsWith('data:')) problems.push('loads ' + element.getAttribute('src'));
  expect('resources fetched', performance.getEntriesByType('resource').filter(r => !r.name.startsWith('data:')).length, 0);
JS
check_page "$work" "$work/r.html" "$work/check.js"

mkdir -p "$artefacts"
screenshot "$work" "$work/r.html" "$artefacts/fibre_report.png"
cp "$work/r.html" "$artefacts/fibre_report.html"
echo "fibre_report_in_browser: PASS ($expected; screenshot $artefacts/fibre_report.png)"
