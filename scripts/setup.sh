#!/usr/bin/env bash
# Installs what the build needs on Debian (as root, or through sudo), then configures and
# builds into build/. Extra arguments go to the CMake configuration.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n libgl-dev zlib1g-dev
          libtiff-dev libpng-dev libjpeg62-turbo-dev parallel python3-openpyxl xvfb
          pybind11-dev python3-dev python3-numpy python3-setuptools python3-wheel python3-pytest
          python3-pandas python3-distributed)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

install_command="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
explain_missing() {
  echo "setup.sh: these Debian packages are missing: ${missing[*]}" >&2
  echo "Run this as root, then try again:" >&2
  echo "  $install_command" >&2
  exit 1
}
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive sh -c "$install_command"
  elif command -v sudo >/dev/null 2>&1; then
    sudo DEBIAN_FRONTEND=noninteractive sh -c "$install_command" || explain_missing
  else
    explain_missing
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
# The Python module is built and tested with the rest; "$@" may turn it off again.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEROVAC_PYTHON=ON "$@"
cmake --build build -j "$jobs"
