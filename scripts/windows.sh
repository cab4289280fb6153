#!/usr/bin/env bash
# Cross-builds the core and the command line for 64-bit Windows with MinGW-w64 (posix threads),
# with libjpeg-turbo, libpng and libtiff built from Debian's sources
# (scripts/windows_libraries.sh), runs their tests and the sample pictures under wine64,
# compares the samples' CSV with the Linux build's, and packs merovac-cli.exe with the samples
# into a zip a Windows user unpacks and runs. Everything goes to build-windows/ (override with
# MEROVAC_WINDOWS_BUILD), what a user gets (zips, installer, screenshots) to its artefacts/;
# builds run MEROVAC_JOBS jobs at once (default: one per processor).
#
# Usage: scripts/windows.sh [--qt DIR] [--no-install]
#   --qt DIR      also build, pack and check the window and its installer, against a Qt 6 for
#                 MinGW-w64 unpacked in DIR or packed in the archive DIR (Debian has none;
#                 scripts/windows_window.sh, scripts/windows_installer.sh)
#   --no-install  do not install missing Debian packages
#
# wine runs in its own prefix (WINEPREFIX, default build-windows/wine-prefix), without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

qt_dir=""
install=1
while [ $# -gt 0 ]; do
  case "$1" in
    --qt) qt_dir=$(realpath "${2:?--qt needs the Qt folder or archive}"); shift 2 ;;
    --no-install) install=0; shift ;;
    *) echo "usage: scripts/windows.sh [--qt DIR] [--no-install]" >&2; exit 2 ;;
  esac
done

out=$(realpath -m "${MEROVAC_WINDOWS_BUILD:-build-windows}")
jobs=${MEROVAC_JOBS:-$(nproc 2>/dev/null || echo 2)}
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
mkdir -p "$out"

step() { printf '\n== %s (at %d s)\n' "$*" "$SECONDS"; }

# --- Packages ---------------------------------------------------------------------------------
install_packages() {
  local packages=(g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev googletest cmake ninja-build
    dpkg-dev netpbm)
  [ -z "$qt_dir" ] || packages+=("${window_packages[@]}")
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# --- wine -------------------------------------------------------------------------------------
wine=/usr/lib/wine/wine64
export WINEPREFIX=${WINEPREFIX:-$out/wine-prefix}
export WINEDEBUG=-all
# wine reads the command line's bytes in the locale's encoding: UTF-8 names need a UTF-8 locale.
export LC_ALL=C.UTF-8
# No Mono or Gecko installer dialogs: nothing here needs them. No menu entries on this machine
# for the shortcuts the installer makes in wine.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY

start_wine() {
  mkdir -p "$WINEPREFIX"
  # One server for all the runs below instead of one per process (one may be running already).
  /usr/lib/wine/wineserver -p 2>/dev/null || true
  "$wine" wineboot --init >/dev/null 2>&1 || true
}

stop_wine() { /usr/lib/wine/wineserver -k 2>/dev/null || true; }

# --- GoogleTest for MinGW, from Debian's sources ------------------------------------------------
build_googletest() {
  [ -f "$out/googletest/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$out/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out/googletest" -DBUILD_GMOCK=OFF
  cmake --build "$out/googletest-build" -j "$jobs"
  cmake --install "$out/googletest-build"
}

# --- Core, command line and their tests ---------------------------------------------------------
build_core_and_cli() {
  cmake -S "$source_dir" -B "$out/core" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DMEROVAC_GUI=OFF -DMEROVAC_TESTS=ON \
    -DGTest_DIR="$out/googletest/lib/cmake/GTest" -DCMAKE_FIND_ROOT_PATH="$libraries"
  cmake --build "$out/core" -j "$jobs"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/core/CMakeCache.txt")
  artefacts=$out/artefacts
  mkdir -p "$artefacts"
}

run_tests() {
  # Seen under wine 8.0: test programs hung at exit after all their tests had passed, more
  # often in parallel, never the same ones. One cause was the filters' static worker pool:
  # exit() ran its destructor holding the C runtime's exit lock while a worker waited for that
  # lock; the pool now lives until the process ends. The other: the wine system processes a
  # test started kept its output pipe open, so ctest waited for them; cmake/run_under_wine.sh
  # passes the output on through a file. The time limit stays as a guard.
  ctest --test-dir "$out/core" --output-on-failure -j "$jobs" --timeout 300
}

# --- The samples against the Linux build ---------------------------------------------------------
linux_cli() {
  if [ -f "$source_dir/build/build.ninja" ]; then
    cmake --build "$source_dir/build" --target merovac-cli -j "$jobs" >&2
    echo "$source_dir/build/cli/merovac-cli"
  else
    cmake -S "$source_dir" -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMEROVAC_GUI=OFF -DMEROVAC_TESTS=OFF >&2
    cmake --build "$out/linux" --target merovac-cli -j "$jobs" >&2
    echo "$out/linux/cli/merovac-cli"
  fi
}

# The CSV for comparison: paths spelt with "/" (Windows joins a folder and a name with "\").
# Every other byte must be equal: the figures are made of operations whose results the
# language fixes (the angle's arc tangent is the program's own, not the C library's).
comparable_csv() {
  tr '\\' / <"$1"
}

# Measures the pictures "$@" in folder $2 with both builds; their CSV must be equal. $1 names
# the pictures in the messages and the CSV files kept in $out.
compare_with_linux() {
  local label=$1 folder=$2 linux exe=$out/core/cli/merovac-cli.exe
  shift 2
  linux=$(linux_cli)
  # Status 1: a picture is refused or its width suspect, as some are meant to be.
  (cd "$folder" && "$linux" --csv - "$@" >"$out/$label-linux.csv") || [ $? -eq 1 ]
  (cd "$folder" && "$wine" "$exe" --csv - "$@" >"$out/$label-windows.csv") || [ $? -eq 1 ]
  if ! cmp <(comparable_csv "$out/$label-windows.csv") <(comparable_csv "$out/$label-linux.csv"); then
    diff <(comparable_csv "$out/$label-windows.csv") <(comparable_csv "$out/$label-linux.csv") || true
    echo "The Windows build's CSV of the $label differs from the Linux build's" >&2
    return 1
  fi
  echo "$label: the CSV equals the Linux build's byte for byte (paths aside)"
}

compare_samples() { compare_with_linux samples "$source_dir" samples; }

# Every fibre of the samples and of a drawn mat: the pictures' rows, the segments table, the
# summary and the report (its thumbnails drawn from the segments).
compare_fibres() {
  local linux exe=$out/core/cli/merovac-cli.exe table
  linux=$(linux_cli)
  rm -rf "${out:?}/fibres"
  mkdir -p "$out/fibres/pictures"
  cp "$source_dir"/samples/*.bmp "$source_dir"/samples/*.png "$source_dir/tests/data/fibre_mat_20.png" "$out/fibres/pictures"
  (cd "$out/fibres" && "$linux" --fibres all --csv - --segments segments-linux.csv --report report-linux.csv \
    --summary pictures >fibres-linux.csv 2>summary-linux.csv) || [ $? -eq 1 ]
  (cd "$out/fibres" && "$wine" "$exe" --fibres all --csv - --segments segments-windows.csv \
    --report report-windows.csv --summary pictures >fibres-windows.csv 2>summary-windows.csv) || [ $? -eq 1 ]
  for table in fibres segments summary report; do
    if ! cmp <(comparable_csv "$out/fibres/$table-windows.csv") <(comparable_csv "$out/fibres/$table-linux.csv"); then
      echo "The Windows build's $table table differs from the Linux build's" >&2
      return 1
    fi
  done
  echo "every fibre: the pictures' and the segments' tables, the summary and the report equal the Linux build's byte for byte (paths aside)"
}

# The samples' fibres as JPEG, as TIFF (LZW) and their green as 16-bit grey TIFF (Deflate),
# written by netpbm: the Windows build's libraries must decode them to the Linux build's figures.
compare_formats() {
  local folder=$out/formats f name
  rm -rf "$folder"
  mkdir -p "$folder"
  for f in "$source_dir"/samples/fibre_*.bmp; do
    name=$folder/$(basename "$f" .bmp)
    bmptopnm "$f" 2>/dev/null >"$name.ppm"
    pnmtojpeg "$name.ppm" >"$name.jpg"
    pnmtotiff -lzw "$name.ppm" 2>/dev/null >"$name.tif"
    pamchannel -tupletype GRAYSCALE 1 <"$name.ppm" | pamdepth 65535 | pamtotiff -flate 2>/dev/null \
      >"${name}_green16.tif"
    rm "$name.ppm"
  done
  compare_with_linux formats "$out" formats
}

# Czech letters and spaces in the folder's and the files' names (BMP, PNG, TIFF), given on the
# command line; overlays written twice in a row (the second run replaces the first's files).
check_czech_names() {
  local linux exe=$out/core/cli/merovac-cli.exe run
  linux=$(linux_cli)
  local folder="vzorky s háčky" f
  rm -rf "${out:?}/names"
  mkdir -p "$out/names/$folder"
  for f in "$source_dir"/samples/*.bmp "$source_dir"/samples/*.png "$out"/formats/*_w80_green16.tif; do cp "$f" "$out/names/$folder/vlákno č. $(basename "$f")"; done
  for run in 1 2; do
    (cd "$out/names" && "$wine" "$exe" --quiet --csv "šířky.csv" --overlay "překryvy" "$folder" \
      >/dev/null) || [ $? -eq 1 ]
  done
  (cd "$out/names" && "$linux" --quiet --csv "linux.csv" --overlay "linux" "$folder" >/dev/null) ||
    [ $? -eq 1 ]
  cmp <(comparable_csv "$out/names/šířky.csv") <(comparable_csv "$out/names/linux.csv")
  for f in "$out/names/linux"/*.png; do
    cmp "$f" "$out/names/překryvy/$(basename "$f")"
  done
  echo "names: \"$folder\" measured as on Linux, overlays written twice and equal to Linux's"
}

# --- The zip for Windows users ------------------------------------------------------------------
make_zip() {
  local name=merovac-cli-$version-windows-x86_64
  local folder=$out/zip/$name
  rm -rf "$out/zip" "$artefacts"/merovac-cli-*.zip
  mkdir -p "$folder"
  x86_64-w64-mingw32-strip -o "$folder/merovac-cli.exe" "$out/core/cli/merovac-cli.exe"
  cp -r "$source_dir/samples" "$folder/samples"
  cp "$source_dir/docs/windows-zip-readme.txt" "$folder/README.txt"
  cp -r "$libraries/licenses" "$folder/LICENSES"
  (cd "$out/zip" && cmake -E tar cf "$artefacts/$name.zip" --format=zip "$name")
  echo "zip: $artefacts/$name.zip"
}

# --- The window (optional) ------------------------------------------------------------------------
# shellcheck source=scripts/windows_installer.sh
source "$source_dir/scripts/windows_installer.sh"
# shellcheck source=scripts/windows_window.sh
source "$source_dir/scripts/windows_window.sh"
# shellcheck source=scripts/windows_libraries.sh
source "$source_dir/scripts/windows_libraries.sh"

[ $install -eq 1 ] && install_packages
step "GoogleTest for MinGW"
build_googletest
step "TIFF, PNG and JPEG libraries for MinGW"
build_libraries
step "Core and command line for Windows"
build_core_and_cli
step "Tests under wine"
start_wine
trap stop_wine EXIT
run_tests
step "Samples against the Linux build"
compare_samples
step "Every fibre against the Linux build"
compare_fibres
step "JPEG and TIFF against the Linux build"
compare_formats
step "Czech names and overlays twice"
check_czech_names
step "Zip"
make_zip
if [ -n "$qt_dir" ]; then
  step "Window for Windows"
  build_window
fi
