#!/usr/bin/env bash
# Makes the Debian package python3-merovac of the Python module built in BUILD (with
# -DMEROVAC_PYTHON=ON) into ARTEFACTS, for Debian's python3 and python3-numpy; its library
# dependencies are those dpkg-shlibdeps finds for the module. Prints the package's path.
# Usage: scripts/python_package.sh BUILD ARTEFACTS
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
artefacts=$2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
maintainer=$(sed -n 's/^CPACK_PACKAGE_CONTACT:STRING=//p' "$build/CMakeCache.txt")
module=$(ls "$build"/python/merovac/_core.cpython-*.so)
python_version=$(/usr/bin/python3 -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')
next_version=$(/usr/bin/python3 -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1] + 1}")')

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
package_dir=$root/usr/lib/python3/dist-packages/merovac
docs=$root/usr/share/doc/python3-merovac
install -d "$package_dir" "$docs" "$root/DEBIAN" "$stage/debian"
install -m 644 "$build"/python/merovac/__init__.py "$build"/python/merovac/__init__.pyi \
  "$build"/python/merovac/py.typed "$package_dir/"
install -m 644 -s --strip-program=strip "$module" "$package_dir/"
install -m 644 packaging/linux/copyright "$docs/copyright"
sed -e "s/^merovac /python3-merovac /" "$build/packaging/linux/doc/changelog" | gzip -9n >"$docs/changelog.gz"

# dpkg-shlibdeps reads the package's name from a debian/control of its own.
printf 'Source: merovac\n\nPackage: python3-merovac\nArchitecture: any\n' >"$stage/debian/control"
shlibs=$(cd "$stage" && dpkg-shlibdeps -O "$package_dir/$(basename "$module")" | sed -n 's/^shlibs:Depends=//p')
cat >"$root/DEBIAN/control" <<CONTROL
Package: python3-merovac
Version: $version
Architecture: $(dpkg --print-architecture)
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $shlibs, python3 (>= $python_version), python3 (<< $next_version), python3-numpy
Suggests: python3-pandas, python3-distributed
Section: python
Priority: optional
Description: measures the width of a fibre in a picture (Python module)
 The module merovac measures the width of the fibre in a picture file or a
 numpy array exactly as merovac-cli does, and many files on the processors;
 each result carries the columns of the command line's CSV table.
CONTROL
mkdir -p "$artefacts"
package=$artefacts/python3-merovac_${version}_$(dpkg --print-architecture).deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
