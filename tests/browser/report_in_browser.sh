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

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "report_in_browser: skipped, no chromium installed (apt-get install chromium)"
  [ "${MEROVAC_REQUIRE_BROWSER:-0}" = 1 ] && exit 1
  exit 77
fi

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

# The checker: errors and blocked loads are caught from the start of the page; the results
# are written into the page once it has loaded, for --dump-dom to print.
cat > "$work/catch.js" <<'JS'
<script>
window.checkErrors = [];
window.addEventListener('error', e => checkErrors.push('error: ' + e.message));
window.addEventListener('unhandledrejection', e => checkErrors.push('rejection: ' + e.reason));
document.addEventListener('securitypolicyviolation', e => checkErrors.push('blocked: ' + e.blockedURI));
</script>
JS
cat > "$work/check.js" <<JS
<script>
window.addEventListener('load', () => setTimeout(() => {
  const problems = [...checkErrors];
  const expect = (what, actual, wanted) => { if (actual !== wanted) problems.push(what + ' ' + actual + ' not ' + wanted); };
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
  const result = document.createElement('pre');
  result.id = 'browser-check';
  result.textContent = problems.length === 0 ? 'PASS' : 'FAIL ' + problems.join('; ');
  document.body.append(result);
}, 0));
</script>
JS
# The page under test with the checker around its own content.
{
  sed -n '1,/<head>/p' "$work/r.html"
  cat "$work/catch.js"
  sed '1,/<head>/d; /<\/body>/,$d' "$work/r.html"
  cat "$work/check.js"
  sed -n '/<\/body>/,$p' "$work/r.html"
} > "$work/checked.html"

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile")
# Chromium's sandbox refuses to start as root; anyone else keeps it.
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)

timeout 120 "$browser" "${flags[@]}" --virtual-time-budget=5000 --dump-dom "file://$work/checked.html" \
  > "$work/dom.html" 2> "$work/browser.log" || { cat "$work/browser.log"; echo "chromium failed"; exit 1; }
verdict=$(sed -n 's/.*<pre id="browser-check">\([^<]*\)<\/pre>.*/\1/p' "$work/dom.html")
if [ "$verdict" != PASS ]; then
  echo "report_in_browser: ${verdict:-the check did not run}"
  grep "CONSOLE" "$work/browser.log" | head -20 || true
  exit 1
fi

mkdir -p "$artefacts"
rm -f "$artefacts/report.png"
timeout 120 "$browser" "${flags[@]}" --window-size=1280,2000 --screenshot="$artefacts/report.png" \
  "file://$work/r.html" > /dev/null 2>> "$work/browser.log" || true
cp "$work/r.html" "$artefacts/report.html"
if [ ! -s "$artefacts/report.png" ]; then cat "$work/browser.log"; echo "no screenshot"; exit 1; fi
echo "report_in_browser: PASS ($pictures pictures, $measured measured, $suspect suspect; screenshot $artefacts/report.png)"
