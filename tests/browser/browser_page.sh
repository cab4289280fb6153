# Shared by the browser tests (sourced): finds headless Chromium, runs a check inside a page
# and keeps its screenshot.
#
#   need_browser             sets $browser, or exits 77 (skipped) when no Chromium is installed,
#                            unless MEROVAC_REQUIRE_BROWSER=1
#   check_page WORK PAGE JS  loads PAGE with the script JS run once it has loaded; JS adds its
#                            problems to the array `problems`, to which errors, rejections and
#                            blocked loads from the start of the page are added; exits 1 unless
#                            there are none
#   screenshot WORK PAGE PNG the page as shown at 1280 x 2000

need_browser() {
  browser=$(command -v chromium || command -v chromium-browser || true)
  if [ -z "$browser" ]; then
    echo "$(basename "$0"): skipped, no chromium installed (apt-get install chromium)"
    [ "${MEROVAC_REQUIRE_BROWSER:-0}" = 1 ] && exit 1
    exit 77
  fi
  browser_flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
                 --disable-component-update --disable-sync)
  # Chromium's sandbox refuses to start as root; anyone else keeps it.
  [ "$(id -u)" -eq 0 ] && browser_flags+=(--no-sandbox)
  return 0
}

check_page() {
  local work=$1 page=$2 js=$3
  # The results are written into the page once it has loaded, for --dump-dom to print.
  {
    sed -n '1,/<head>/p' "$page"
    cat <<'JS'
<script>
window.checkErrors = [];
window.addEventListener('error', e => checkErrors.push('error: ' + e.message));
window.addEventListener('unhandledrejection', e => checkErrors.push('rejection: ' + e.reason));
document.addEventListener('securitypolicyviolation', e => checkErrors.push('blocked: ' + e.blockedURI));
</script>
JS
    sed '1,/<head>/d; /<\/body>/,$d' "$page"
    echo "<script>"
    echo "window.addEventListener('load', () => setTimeout(() => {"
    echo "  const problems = [...checkErrors];"
    echo "  const expect = (what, actual, wanted) => { if (actual !== wanted) problems.push(what + ' ' + actual + ' not ' + wanted); };"
    cat "$js"
    cat <<'JS'
  const result = document.createElement('pre');
  result.id = 'browser-check';
  result.textContent = problems.length === 0 ? 'PASS' : 'FAIL ' + problems.join('; ');
  document.body.append(result);
}, 0));
</script>
JS
    sed -n '/<\/body>/,$p' "$page"
  } > "$work/checked.html"
  timeout 120 "$browser" "${browser_flags[@]}" --user-data-dir="$work/profile" --virtual-time-budget=5000 \
    --dump-dom "file://$work/checked.html" > "$work/dom.html" 2> "$work/browser.log" ||
    { cat "$work/browser.log"; echo "chromium failed"; exit 1; }
  local verdict
  verdict=$(sed -n 's/.*<pre id="browser-check">\([^<]*\)<\/pre>.*/\1/p' "$work/dom.html")
  if [ "$verdict" != PASS ]; then
    echo "$(basename "$0"): ${verdict:-the check did not run}"
    grep "CONSOLE" "$work/browser.log" | head -20 || true
    exit 1
  fi
}

screenshot() {
  local work=$1 page=$2 png=$3
  rm -f "$png"
  timeout 120 "$browser" "${browser_flags[@]}" --user-data-dir="$work/profile" --window-size=1280,2000 \
    --screenshot="$png" "file://$page" > /dev/null 2>> "$work/browser.log" || true
  if [ ! -s "$png" ]; then cat "$work/browser.log"; echo "no screenshot"; exit 1; fi
}
