#!/usr/bin/env bash
# Makes the Debian package from the build in build/ (CPack), and python3-merovac where the build
# has the Python module (scripts/python_package.sh), checks them with lintian and
# appstreamcli, and installs it with apt-get into a fresh minimal Debian 12 made by mmdebstrap,
# where packaging/linux/installed_check.sh checks merovac-cli --version, measures the installed
# samples (their CSV must equal the build's) and starts the window on Xvfb from its installed
# path. The package and the window's screenshot go to build/artefacts/.
#
# A fresh system rather than this machine: here every library the build needs is installed
# already, so only a system without them shows that the package's dependencies are complete.
# Its packages come from the mirrors of this machine's apt sources, asked of apt at run time.
#
# Usage: scripts/debian_package.sh [--no-install]   (--no-install: install no missing package)
set -euo pipefail
cd "$(dirname "$0")/.."
install=1
[ "${1:-}" != --no-install ] || install=0

build=build
artefacts=$build/artefacts
jobs=$(nproc 2>/dev/null || echo 2)
step() { printf '\n== %s (at %d s)\n' "$*" "$SECONDS"; }

if [ $install -eq 1 ]; then
  missing=()
  for p in dpkg-dev file help2man lintian appstream mmdebstrap netpbm; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

step "Package"
# Configured again: help2man may have been installed just now.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package=merovac_${version}_amd64.deb
(cd "$build" && cpack -G DEB >/dev/null)
mkdir -p "$artefacts"
mv "$build/$package" "$artefacts/"
dpkg-deb --info "$artefacts/$package" | sed -n 's/^ \(Depends\|Recommends\|Installed-Size\):/\1:/p'

step "lintian and appstreamcli"
lintian --fail-on error,warning "$artefacts/$package"
echo "lintian: no errors, no warnings"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$artefacts/$package" "$unpacked"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml

# The Python module's package beside it, where the build has the module.
python_package=
if grep -q '^MEROVAC_PYTHON:BOOL=ON$' "$build/CMakeCache.txt"; then
  step "python3-merovac"
  python_package=$(scripts/python_package.sh "$build" "$artefacts")
  lintian --fail-on error,warning "$python_package"
  echo "lintian: no errors, no warnings"
fi
python_install=${python_package:+/tmp/check/$(basename "$python_package")}

step "Installed in a fresh Debian 12"
out=$unpacked/installed
mkdir -p "$out"
apt-get indextargets --format 'deb $(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Created-By: Packages' "Architecture: $(dpkg --print-architecture)" | sort -u |
  mmdebstrap --variant=apt --quiet \
    --customize-hook='mkdir -p "$1/tmp/check"' \
    --customize-hook="copy-in $artefacts/$package $python_package packaging/linux/installed_check.sh /tmp/check" \
    --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q=2 \
        --no-install-recommends /tmp/check/$package $python_install xvfb xdotool >/dev/null" \
    --customize-hook="chroot \"\$1\" bash /tmp/check/installed_check.sh $version /tmp/check/out" \
    --customize-hook="sync-out /tmp/check/out $out" \
    bookworm /dev/null -
# The same pictures, measured by the program of the build.
(cd samples && "../$build/cli/merovac-cli" --csv - .) >"$unpacked/samples.csv" 2>/dev/null || [ $? -eq 1 ]
cmp "$out/samples.csv" "$unpacked/samples.csv"
echo "installed samples: the CSV equals the build's"
xwdtopnm "$out/window.xwd" 2>/dev/null | pnmtopng >"$artefacts/deb-window.png"
echo "screenshot: $artefacts/deb-window.png"
echo "package: $artefacts/$package"
[ -z "$python_package" ] || echo "package: $python_package"
