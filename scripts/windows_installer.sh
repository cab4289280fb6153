# shellcheck shell=bash disable=SC2154  # out, artefacts, version, wine and the others come from windows.sh
# The installer part of scripts/windows.sh (sourced by it; run after the window's zip is packed):
# builds merovac-<version>-x86_64.msi with wixl from the zip's folder and
# packaging/windows/merovac.wxs; then, in a fresh wine prefix on Xvfb, installs it with
# msiexec /i /qn, starts the installed window as its Start-menu shortcut says and as "Open with"
# starts it for a BMP picture, measures the samples with the installed command line, installs a newer build over it, uninstalls that with
# msiexec /x /qn and checks that the program's folder and the shortcut are gone. The installer
# and the screenshot of the installed window go to artefacts/.
#
# Seen under wine 8.0:
# - the shortcut lands in the installing user's Start menu, not in all users' as on Windows;
# - wine does not expand an environment variable in a shortcut's working folder (Windows does,
#   as in its own command prompt's shortcut): the check reads the shortcut's target and folder
#   and starts that target in that folder itself;
# - the window's screenshot shows the spin boxes' numbers outside their frames: wine's font
#   metrics with Qt's default font engine (see scripts/windows_window.sh); Windows draws them.

# shellcheck disable=SC2034  # installed by windows.sh
installer_packages=(wixl netpbm)

# $1: the installer to make, $2: its version.
make_msi() {
  local work=$out/msi
  rm -rf "$work"
  mkdir -p "$work"
  # wixl takes the files' paths relative to the current folder only.
  cp "$source_dir/packaging/icon/merovac.ico" "$work/"
  (cd "$out" && find "$window_zip" -type f | sort |
     wixl-heat --prefix "$window_zip/" --directory-ref INSTALLDIR --component-group ProgramFiles \
       --var var.SourceDir >"$work/files.wxs")
  (cd "$out" && wixl --arch x64 -D Version="$2" -D SourceDir="$window_zip" -D Icon=msi/merovac.ico \
     -o "$1" "$source_dir/packaging/windows/merovac.wxs" msi/files.wxs)
}

build_msi() {
  rm -f "$artefacts"/merovac-*-x86_64.msi
  make_msi "$artefacts/merovac-$version-x86_64.msi" "$version"
  echo "installer: $artefacts/merovac-$version-x86_64.msi ($(du -h "$artefacts/merovac-$version-x86_64.msi" | cut -f1))"
}

# The installed products whose name begins with Merovac, as "name version" lines.
installed_products() {
  local key
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null | tr -d '\r' |
    grep '^HKEY' | while read -r key; do
      "$wine" reg query "$key" 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *\(DisplayName\|DisplayVersion\) *REG_SZ *//p' | paste -sd ' '
    done | grep '^Merovac' || true
}

installer_checks() (
  local check=$out/installer-check
  local msi=merovac-$version-x86_64.msi
  rm -rf "$check"
  mkdir -p "$check"
  own_display_and_prefix "$check" -fbdir "$check"

  (cd "$artefacts" && "$wine" msiexec /i "$msi" /qn) || { echo "msiexec /i: status $?" >&2; return 1; }
  local program=$WINEPREFIX/drive_c/Program\ Files/Merovac f
  for f in merovac.exe merovac-cli.exe Qt6Widgets.dll platforms/qwindows.dll samples/widths.csv; do
    [ -f "$program/$f" ] || { echo "msiexec /i: no $f in $program" >&2; return 1; }
  done
  [ "$(installed_products)" = "Merovac $version $version" ] ||
    { echo "installed: $(installed_products)" >&2; return 1; }
  local shortcut
  shortcut=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Merovac.lnk')
  [ -n "$shortcut" ] || { echo "msiexec /i: no Start-menu shortcut" >&2; return 1; }
  echo "installed: $program, an uninstall entry \"Merovac $version\", the shortcut $(basename "$shortcut")"

  # The shortcut's target and working folder, as Windows starts it.
  strings "$shortcut" | grep -qxF 'C:\Program Files\Merovac\merovac.exe' ||
    { echo "the shortcut does not start C:\\Program Files\\Merovac\\merovac.exe" >&2; return 1; }
  strings -el "$shortcut" | grep -qxF '%USERPROFILE%\' ||
    { echo "the shortcut's working folder is not %USERPROFILE%" >&2; return 1; }
  local folder
  folder=$("$wine" winepath -u "$("$wine" cmd /c echo %USERPROFILE% | tr -d '\r')")
  cd "$folder" || return
  rm -f MEMO.ini
  window_opens_and_closes '^Merovac$' "$check/Xvfb_screen0" "$artefacts/msi-window.png" \
    'C:\Program Files\Merovac\merovac.exe' || return
  echo "  the shortcut's working folder %USERPROFILE% is $folder"

  # "Open with" Merovac for a BMP picture: the command the installer registered, which opens the
  # picture, its path the window's title.
  local command
  command=$("$wine" reg query 'HKLM\Software\Classes\Merovac.bmp\shell\open\command' /ve |
              tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')
  [ "$command" = '"C:\Program Files\Merovac\merovac.exe" "%1"' ] ||
    { echo "\"Open with\" for .bmp: the command is $command" >&2; return 1; }
  "$wine" reg query 'HKLM\Software\Classes\.bmp\OpenWithProgids' /v Merovac.bmp >/dev/null ||
    { echo "\"Open with\" for .bmp: Merovac is not among the programs offered" >&2; return 1; }
  window_opens_and_closes 'samples\\fibre_3deg_w80\.bmp$' "" "" \
    'C:\Program Files\Merovac\merovac.exe' 'C:\Program Files\Merovac\samples\fibre_3deg_w80.bmp' ||
    return
  echo "  \"Open with\" Merovac for a .bmp opens it"

  # The samples, as compare_samples measures them on both systems.
  (cd "$program" && "$wine" merovac-cli.exe --csv - samples >"$check/samples.csv") || [ $? -eq 1 ]
  cmp <(comparable_csv "$check/samples.csv") <(comparable_csv "$out/samples-linux.csv") ||
    { echo "the installed merovac-cli.exe's CSV differs from the Linux build's" >&2; return 1; }
  echo "installed merovac-cli.exe: the samples' CSV equals the Linux build's"

  # A newer build replaces this one: one product left, the newer.
  local newer
  newer=${version%.*}.$((${version##*.} + 1))
  make_msi "$check/newer.msi" "$newer"
  (cd "$check" && "$wine" msiexec /i newer.msi /qn) || { echo "msiexec /i newer: status $?" >&2; return 1; }
  [ "$(installed_products)" = "Merovac $newer $newer" ] ||
    { echo "after the newer one: $(installed_products)" >&2; return 1; }
  echo "upgrade: $newer replaced $version"

  (cd "$check" && "$wine" msiexec /x newer.msi /qn) || { echo "msiexec /x: status $?" >&2; return 1; }
  [ ! -e "$program" ] || { echo "msiexec /x: $program is still there" >&2; return 1; }
  [ ! -e "$shortcut" ] || { echo "msiexec /x: the shortcut is still there" >&2; return 1; }
  [ -z "$(installed_products)" ] || { echo "msiexec /x: still installed: $(installed_products)" >&2; return 1; }
  echo "uninstalled: the program's folder, the shortcut and the uninstall entry are gone"
)
