# shellcheck shell=bash disable=SC2154  # out, qt_dir and the others come from windows.sh
# The window part of scripts/windows.sh (sourced by it; uses its out, source_dir, jobs,
# toolchain, wine and step): builds merovac.exe and the window's tests against a Qt 6 for
# MinGW-w64, packs merovac-<version>-windows-x86_64.zip, runs the window's tests under wine on
# the offscreen platform, and the start checks of the unpacked zip in a fresh wine prefix on
# Xvfb with the windows platform; then the installer (scripts/windows_installer.sh). The zip
# and the screenshot go to artefacts/.
#
# Seen under wine 8.0 with this Qt 6.4.2:
# - wine passes no QT_* variable to the program: the platform is chosen with -platform;
# - Qt's messages go to the debugger channel when stderr is no console: the tests write their
#   result with -o;
# - the offscreen platform draws text as boxes without fonts: DejaVu in lib/fonts beside the tests;
# - a wine server serves one display (X or none) for its lifetime: the runs on Xvfb use a prefix,
#   and so a server, of their own;
# - without a window manager on Xvfb, windows get no mouse input from X: nothing here needs it,
#   the checks drive the window from inside the process;
# - with Qt's GDI and DirectWrite font engines the text of line and spin edits lies outside
#   their frame (wine's font metrics; Windows itself is fine): the screenshot is taken with
#   Qt's FreeType engine.

# shellcheck disable=SC2034  # installed by windows.sh
window_packages=(qt6-base-dev-tools qt6-translations-l10n xvfb xdotool fonts-dejavu-core xz-utils
                 "${installer_packages[@]}")

# The Qt prefix: the folder given or the one folder in it; an archive is unpacked once under $out/qt.
qt_prefix() {
  local from=$qt_dir candidate unpacked
  if [ -f "$from" ]; then
    unpacked=$out/qt/$(basename "$from")
    if [ ! -d "$unpacked" ]; then
      rm -rf "$unpacked.part"
      mkdir -p "$unpacked.part"
      tar -xf "$from" -C "$unpacked.part"
      mv "$unpacked.part" "$unpacked"
    fi
    from=$unpacked
  fi
  for candidate in "$from" "$from"/*/; do
    if [ -f "$candidate/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
      realpath "$candidate"
      return 0
    fi
  done
  echo "no Qt 6 for Windows in $qt_dir (lib/cmake/Qt6/qt.toolchain.cmake not found)" >&2
  return 1
}

build_window_programs() {
  # No -static here: the programs share the compiler's runtime DLLs with Qt's, one C++ runtime
  # in the process.
  cmake -S "$source_dir" -B "$out/window" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_EXE_LINKER_FLAGS="" -DCMAKE_BUILD_TYPE=Release \
    -DMEROVAC_GUI=ON -DMEROVAC_TESTS=ON -DGTest_DIR="$out/googletest/lib/cmake/GTest" \
    -DCMAKE_FIND_ROOT_PATH="$libraries"
  cmake --build "$out/window" -j "$jobs" --target merovac merovac-cli gui_test start_check
}

# Copies into folder $1 every DLL that its programs and plugins import, and those imported in
# turn, from the folders after it; Windows' own DLLs are in none of them.
copy_imported_dlls() {
  local folder=$1 dll dir added=1
  shift
  while [ $added -eq 1 ]; do
    added=0
    while read -r dll; do
      [ -e "$folder/$dll" ] && continue
      for dir in "$@"; do
        if [ -f "$dir/$dll" ]; then
          cp "$dir/$dll" "$folder/"
          added=1
          break
        fi
      done
    done < <(find "$folder" \( -iname '*.exe' -o -iname '*.dll' \) -exec x86_64-w64-mingw32-objdump -p {} + |
               sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
  done
}

dll_sources() { echo "$qt/bin" "$qt/runtime" /usr/x86_64-w64-mingw32/bin; }

# The folder a Windows user unpacks, and its zip.
pack_window() {
  local folder=$out/$window_zip
  rm -rf "$folder" "$artefacts"/merovac-[0-9]*-windows-x86_64.zip
  cmake --install "$out/window" --prefix "$folder" --strip
  mkdir -p "$folder/platforms" "$folder/styles" "$folder/imageformats" "$folder/translations" \
    "$folder/LICENSES/Qt" "$folder/LICENSES/MinGW-w64"
  cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
  cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
  cp "$qt/plugins/imageformats/qjpeg.dll" "$folder/imageformats/"
  # Qt's own texts in Czech (the dialogs' buttons); the catalogue is the same on every system.
  cp /usr/share/qt6/translations/qtbase_cs.qm "$folder/translations/"
  # shellcheck disable=SC2046
  copy_imported_dlls "$folder" $(dll_sources)
  # Without their debugging symbols the DLLs are a tenth of the size (libstdc++ 24 MB to 2 MB).
  find "$folder" -iname '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
  # For Notepad of every Windows 10: a byte order mark and CR LF.
  { printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$source_dir/docs/windows-window-readme.txt"; } \
    >"$folder/README.txt"
  cp "$qt"/LICENSES/* "$folder/LICENSES/Qt/"
  # The runtime DLLs' terms: GCC's runtime library exception, winpthreads' notices.
  cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$folder/LICENSES/MinGW-w64/gcc-runtime.txt"
  cp /usr/share/doc/mingw-w64-common/copyright "$folder/LICENSES/MinGW-w64/mingw-w64.txt"
  cp -r "$libraries/licenses" "$folder/LICENSES/libraries"
  # Says what the folders hold; a folder with a file of its own is also one the installer
  # removes again (wine's leaves a folder behind that holds only folders).
  printf '%s\r\n' "Qt: the licences of Qt 6, whose DLLs and plugins lie beside the programs (LGPL 3)." \
    "MinGW-w64: the terms of the compiler's runtime DLLs libgcc_s_seh-1, libstdc++-6 and libwinpthread-1." \
    "libraries: the terms of libjpeg-turbo, libpng and libtiff, built into the programs." \
    >"$folder/LICENSES/README.txt"
  (cd "$out" && cmake -E tar cf "$artefacts/$window_zip.zip" --format=zip "$window_zip")
  echo "zip: $artefacts/$window_zip.zip"
  (cd "$folder" && find . -type f | sort | sed 's|^\./|  |')
}

# The window's tests on the offscreen platform, in a copy of the packed folder.
test_window() {
  local folder=$out/window-tests status=0
  rm -rf "$folder"
  cp -r "$out/$window_zip" "$folder"
  cp "$out/window/tests/gui_test.exe" "$folder/"
  cp "$qt/plugins/platforms/qoffscreen.dll" "$folder/platforms/"
  mkdir -p "$folder/lib/fonts"
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf "$folder/lib/fonts/"
  # shellcheck disable=SC2046
  copy_imported_dlls "$folder" $(dll_sources)
  (cd "$folder" && timeout 300 "$wine" gui_test.exe -platform offscreen -o gui_test.txt,txt) ||
    status=$?
  grep -E -A4 '^(FAIL|Totals)' "$folder/gui_test.txt" || true
  [ $status -eq 0 ] || echo "gui_test under wine: status $status" >&2
  return $status
}

# Whether a file exists and every line of it ends in CR LF.
has_crlf_lines() {
  [ -s "$1" ] && [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ] && ! grep -q $'[^\r]$' "$1"
}

# For a check in a subshell: its own Xvfb (further arguments go to it) and its own wine prefix
# $1/wine-prefix, whose server serves that display; both end with the subshell.
own_display_and_prefix() {
  local check=$1 display_file=$1/display
  shift
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp "$@" 3>"$display_file" 2>"$check/xvfb.log" &
  own_xvfb=$!
  export WINEPREFIX=$check/wine-prefix
  trap '/usr/lib/wine/wineserver -k 2>/dev/null; kill $own_xvfb 2>/dev/null' EXIT
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  [ -s "$display_file" ] || { echo "Xvfb did not start:" >&2; cat "$check/xvfb.log" >&2; return 1; }
  DISPLAY=:$(cat "$display_file")
  export DISPLAY
  "$wine" wineboot --init >/dev/null 2>&1 || true
}

# The window of the program $4 (a Windows or a Unix path; further arguments go to it), started
# in the current folder, opens with a title that matches $1 and, closed like a user closes it,
# writes MEMO.ini there and ends with status 0. Unless $2 is empty, the Xvfb screen file $2 is
# kept as the PNG $3 before closing.
window_opens_and_closes() {
  local title=$1 screen=$2 png=$3 name status=0
  shift 3
  name=$(basename "${1//\\//}")
  timeout 120 "$wine" "$@" &
  local program=$!
  # xdotool's own --sync ends with BadWindow when one of wine's windows goes away while it
  # looks through them: ask again until the window is there or a minute has passed.
  local waited
  for waited in $(seq 120); do
    xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 && break
    [ "$waited" -lt 120 ] || { echo "$name $*: no window titled $title within a minute" >&2; return 1; }
    sleep 0.5
  done
  echo "$name: window $title shown"
  if [ -n "$screen" ]; then
    # Time to paint the window first.
    sleep 2
    xwdtopnm "$screen" 2>/dev/null | pnmtopng >"$png"
    echo "screenshot: $png"
  fi
  # Like the window's close button: WM_CLOSE to the program's windows.
  "$wine" taskkill /im "$name" >/dev/null
  wait $program || status=$?
  [ $status -eq 0 ] || { echo "$name: status $status after closing" >&2; return 1; }
  has_crlf_lines MEMO.ini || { echo "$name: no MEMO.ini with CR LF line ends in $PWD" >&2; return 1; }
  echo "$name: closed with status 0, MEMO.ini written with CR LF line ends in $PWD"
}

# The unpacked zip in a fresh prefix on its own X display: merovac.exe opens "Merovac" and,
# closed like a user closes it, writes MEMO.ini and ends with status 0; then start_check.exe,
# beside it, measures a sample in the window, saves a PNG and takes the screenshot.
start_checks() (
  local check=$out/start-check unpacked status=0
  rm -rf "$check"
  mkdir -p "$check/merovac" "$check/measure"
  cmake -E chdir "$check" cmake -E tar xf "$artefacts/$window_zip.zip"
  unpacked=$check/$window_zip
  cp "$out/window/tests/start_check.exe" "$unpacked/"
  # shellcheck disable=SC2046
  copy_imported_dlls "$unpacked" $(dll_sources)

  own_display_and_prefix "$check"
  cd "$check/merovac" || return
  window_opens_and_closes '^Merovac$' "" "" "$unpacked/merovac.exe" || return

  cd "$check/measure" || return
  timeout 180 "$wine" "$unpacked/start_check.exe" start-check.png \
    -platform windows:fontengine=freetype || status=$?
  if [ -f start-check.png ]; then
    cp start-check.png "$artefacts/"
    echo "screenshot: $artefacts/start-check.png"
  fi
  [ $status -eq 0 ] || echo "start_check.exe: status $status" >&2
  return $status
)

build_window() {
  local qt
  window_zip=merovac-$version-windows-x86_64
  qt=$(qt_prefix)
  echo "Qt: $qt"
  build_window_programs
  step "Window zip"
  pack_window
  step "Window tests under wine (offscreen)"
  test_window
  step "Start checks of the unpacked zip (Xvfb, windows platform)"
  start_checks
  step "Installer"
  build_msi
  step "Installer under wine: install, start, measure, upgrade, uninstall"
  installer_checks
}
