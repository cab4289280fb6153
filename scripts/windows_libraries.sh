# shellcheck shell=bash disable=SC2154  # out, jobs and toolchain come from windows.sh
# Sourced by scripts/windows.sh: libjpeg-turbo, libpng and libtiff for MinGW-w64,
# built from Debian's source packages as static libraries with nothing optional but zlib
# (Debian's libz-mingw-w64-dev) and, in TIFF, JPEG. Built once into $out/libraries and reused
# while the list of packages stays the same.
#
# The machine's apt sources name binary packages only: the source lists are read through an
# apt configuration of our own, in a temporary folder, made from the machine's Debian entries.

library_packages=(libjpeg-turbo libpng1.6 tiff)

# Writes the machine's entries of its release, one-line and deb822, as source entries into
# the apt folder $2.
debian_source_entries() {
  local codename=$1 file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v c="$codename" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ "^" c) {
      sub(/^deb/, "deb-src"); print; next } }' "$file"
  done >"$2/sources.list"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v c="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*deb/ && $0 ~ "(^|\n)Suites:[^\n]*" c {
        gsub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file"
  done >"$2/sources.list.d/debian-sources.sources"
}

# Fetches and unpacks one source package into the current folder; the release's own version
# where the newest one (of the security suite, say) cannot be fetched.
fetch_source() {
  local package=$1 codename=$2
  apt-get source -q "$package" >/dev/null 2>&1 && return 0
  echo "$package: the newest source cannot be fetched, taking $codename's" >&2
  find . -mindepth 1 -delete
  apt-get source -q "$package/$codename" >/dev/null
}

# Fetches the source packages into $sources, through an apt configuration of its own.
fetch_library_sources() {
  local codename=$1 apt_dir package
  apt_dir=$(mktemp -d)
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  debian_source_entries "$codename" "$apt_dir"
  cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
APT::Sandbox::User "$(id -un)";
EOF
  local status=0
  (
    export APT_CONFIG=$apt_dir/apt.conf
    apt-get update -q >/dev/null
    for package in "${library_packages[@]}"; do
      mkdir -p "$sources/$package"
      (cd "$sources/$package" && fetch_source "$package" "$codename")
    done
  ) || status=$?
  rm -rf "$apt_dir"
  return $status
}

# Builds and installs the source package unpacked in $sources/PACKAGE into $libraries.
build_library() {
  local package=$1 folder
  shift
  folder=$(find "$sources/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  cmake -S "$folder" -B "$sources/$package-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$libraries" \
    -DCMAKE_FIND_ROOT_PATH="$libraries" -Wno-dev "$@" >/dev/null
  cmake --build "$sources/$package-build" -j "$jobs" >/dev/null
  cmake --install "$sources/$package-build" >/dev/null
  # Their terms travel with the programs that link them.
  mkdir -p "$libraries/licenses"
  cp "$folder/debian/copyright" "$libraries/licenses/$package.txt"
  echo "$package: $(basename "$folder")"
}

libraries=$out/libraries

build_libraries() {
  [ "$(cat "$libraries/complete" 2>/dev/null)" = "${library_packages[*]}" ] && return 0
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  sources=$out/library-sources
  rm -rf "$libraries" "$sources"
  mkdir -p "$sources"
  fetch_library_sources "$codename"
  # No SIMD in libjpeg-turbo: its assembler (nasm) would be one more tool, and the decoded
  # pixels are the same.
  build_library libjpeg-turbo -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
  build_library libpng1.6 -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
  build_library tiff -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF \
    -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF \
    -Dwebp=OFF -Dlibdeflate=OFF -Djpeg12=OFF
  rm -rf "$sources"
  echo "${library_packages[*]}" >"$libraries/complete"
}
