# shellcheck shell=bash disable=SC2154  # out, artefacts, version, wine and the others come from windows.sh
# The installer part of scripts/windows.sh (sourced by it; run after the window's zip is packed):
# builds with wixl, from the zip's folder and packaging/windows/merovac.wxs, the installer for
# every user (merovac-<version>-x86_64.msi, into Program Files) and the one for a user without
# administrator rights (merovac-<version>-x86_64-per-user.msi, into their own programs folder).
# Then, in a fresh wine prefix on Xvfb, for each: installs it with msiexec /i /qn, checks the
# uninstall entry and the files' versions, measures the samples with the installed command line,
# installs a build of the same version and one of the next over it (each replacing the one
# installed), uninstalls with msiexec /x /qn and checks that the program's folder, the shortcut
# and the entry are gone; for every user's it also starts the installed window as its Start-menu
# shortcut says and as "Open with" starts it for a BMP picture. The installers and the
# screenshot of the installed window go to artefacts/.
#
# Seen under wine 8.0:
# - the shortcut lands in the installing user's Start menu, not in all users' as on Windows;
# - a per-user install's uninstall entry lands in HKLM, not in the user's own HKCU as on Windows;
# - after one major upgrade the next finds nothing to replace (see upgrade_and_uninstall);
# - wine does not expand an environment variable in a shortcut's working folder (Windows does,
#   as in its own command prompt's shortcut): the check reads the shortcut's target and folder
#   and starts that target in that folder itself;
# - the window's screenshot shows the spin boxes' numbers outside their frames: wine's font
#   metrics with Qt's default font engine (see scripts/windows_window.sh); Windows draws them.

# shellcheck disable=SC2034  # installed by windows.sh
installer_packages=(wixl msitools netpbm)

# The version in a Windows program's or library's version resource (major.minor.build.revision),
# nothing for a file without one: the fixed part of the resource follows its signature FEEF04BD.
pe_file_version() {
  local offset minor major revision build
  offset=$(LC_ALL=C grep -obUaP '\xBD\x04\xEF\xFE' "$1" | head -n 1 | cut -d: -f1)
  [ -n "$offset" ] || return 0
  read -r minor major revision build < <(od -An -t u2 -j $((offset + 8)) -N 8 "$1")
  echo "$major.$minor.$build.$revision"
}

# What wixl cannot write, set in the built installer $1 ($2: the listing of its files, paths
# relative to $3): each versioned file's version in the File table, so that a repair or upgrade
# compares versions as Windows expects, and the upgrade row's maximum made inclusive, so that a
# build of the same version (every CI build of a release) replaces the installed one instead of
# installing beside it.
finish_msi() {
  local id source version
  grep -o '<File Id="[^"]*" KeyPath="yes" Source="[^"]*"' "$2" | cut -d'"' -f2,6 |
    while IFS='"' read -r id source; do
      version=$(pe_file_version "$3/${source#\$(var.SourceDir)/}")
      [ -z "$version" ] ||
        msibuild "$1" -q "UPDATE \`File\` SET \`Version\` = '$version' WHERE \`File\` = '$id'"
    done
  local upgrade=$out/msi/Upgrade.idt
  msiinfo export "$1" Upgrade >"$upgrade"
  # 513: migrate the features, and the maximum version inclusive.
  sed -i 's/\t1\t\tWIX_UPGRADE_DETECTED/\t513\t\tWIX_UPGRADE_DETECTED/' "$upgrade"
  grep -q $'\t513\t\tWIX_UPGRADE_DETECTED' "$upgrade" ||
    { echo "the installer's upgrade row is not as expected" >&2; return 1; }
  msibuild "$1" -i "$upgrade"
}

# $1: the installer to make, $2: its version, $3: its scope (perMachine or perUser).
make_msi() {
  local work=$out/msi
  rm -rf "$work"
  mkdir -p "$work"
  # wixl takes the files' paths relative to the current folder only.
  cp "$source_dir/packaging/icon/merovac.ico" "$work/"
  (cd "$out" && find "$window_zip" -type f | sort |
     wixl-heat --prefix "$window_zip/" --directory-ref INSTALLDIR --component-group ProgramFiles \
       --var var.SourceDir >"$work/files.wxs")
  (cd "$out" && wixl --arch x64 -D Version="$2" -D Scope="$3" -D SourceDir="$window_zip" \
     -D Icon=msi/merovac.ico -o "$1" "$source_dir/packaging/windows/merovac.wxs" msi/files.wxs)
  finish_msi "$1" "$work/files.wxs" "$out/$window_zip"
}

# The installer for every user of the machine, and the one a user without administrator
# rights installs for themselves.
msi_name() { if [ "$2" = perUser ]; then echo "merovac-$1-x86_64-per-user.msi"; else echo "merovac-$1-x86_64.msi"; fi; }

build_msi() {
  local scope msi
  rm -f "$artefacts"/merovac-*-x86_64*.msi
  for scope in perMachine perUser; do
    msi=$(msi_name "$version" $scope)
    make_msi "$artefacts/$msi" "$version" $scope
    echo "installer ($scope): $artefacts/$msi ($(du -h "$artefacts/$msi" | cut -f1))"
  done
}

# Merovac's uninstall entries, in both hives: Windows keeps a per-user install's for its user,
# wine keeps every one for the machine.
merovac_uninstall_keys() {
  local hive key
  for hive in HKLM HKCU; do
    "$wine" reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" 2>/dev/null |
      tr -d '\r' | grep '^HKEY' | while read -r key; do
        [[ $("$wine" reg query "$key" /v DisplayName 2>/dev/null) == *REG_SZ*Merovac* ]] && echo "$key"
      done
  done
}

# $1: an uninstall entry's key, $2: a value name: that value.
uninstall_entry_value() {
  "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_SZ *//p"
}

# The installed products, as "name version" lines.
installed_products() {
  local key
  merovac_uninstall_keys | while read -r key; do
    echo "$(uninstall_entry_value "$key" DisplayName) $(uninstall_entry_value "$key" DisplayVersion)"
  done
}

# Settings › Apps shows where the program lies and links its README; the files carry versions.
# $1: the installed folder as Windows names it (with a trailing \), $2: the installer.
check_uninstall_entry() {
  local key name expected
  key=$(merovac_uninstall_keys | head -n 1)
  for name in InstallLocation HelpLink URLInfoAbout; do
    expected=$1
    [ "$name" = InstallLocation ] || expected=${1}README.txt
    [ "$(uninstall_entry_value "$key" $name)" = "$expected" ] ||
      { echo "uninstall entry: $name is '$(uninstall_entry_value "$key" $name)', not '$expected'" >&2; return 1; }
  done
  local files
  files=$(msiinfo export "$2" File | tr -d '\r')
  grep -qP "\tmerovac\.exe\t[0-9]+\t$version\.0\t" <<<"$files" ||
    { echo "the installer's File table has no version $version.0 for merovac.exe" >&2; return 1; }
  grep -qP '\tQt6Core\.dll\t[0-9]+\t6\.' <<<"$files" ||
    { echo "the installer's File table has no version for Qt6Core.dll" >&2; return 1; }
  echo "  the uninstall entry names the folder and the README; the files carry their versions"
}

# A build of the same version (a new product code, as every CI build has) replaces the installed
# one; so does a build of the next version; each is then uninstalled and leaves nothing. Each
# upgrade starts from the installer's own install: wine forgets the upgrade code after one
# upgrade (the old product's removal deletes the code's whole registry key), so a chain of
# upgrades fails under wine though it works on Windows.
# $1: scope, $2: the installed folder, $3: the shortcut, $4: the installer, which is installed
# when this starts.
upgrade_and_uninstall() {
  local newer again msi
  newer=${version%.*}.$((${version##*.} + 1))
  for again in "$version" "$newer"; do
    if [ "$again" != "$version" ]; then
      (cd "$(dirname "$4")" && "$wine" msiexec /i "$(basename "$4")" /qn) ||
        { echo "msiexec /i ($1): status $?" >&2; return 1; }
    fi
    # A file of its own for each: an installed product's package stays where it came from.
    msi=$1-$again.msi
    make_msi "$check/$msi" "$again" "$1"
    (cd "$check" && "$wine" msiexec /i "$msi" /qn) ||
      { echo "msiexec /i $again ($1): status $?" >&2; return 1; }
    [ "$(installed_products)" = "Merovac $again $again" ] ||
      { echo "after installing $again ($1): $(installed_products)" >&2; return 1; }
    [ -f "$2/merovac.exe" ] || { echo "after installing $again ($1): no $2/merovac.exe" >&2; return 1; }
    echo "  upgrade ($1): a build of $again replaced the installed $version"
    (cd "$check" && "$wine" msiexec /x "$msi" /qn) || { echo "msiexec /x ($1): status $?" >&2; return 1; }
    [ ! -e "$2" ] || { echo "msiexec /x ($1): $2 is still there" >&2; return 1; }
    [ ! -e "$3" ] || { echo "msiexec /x ($1): the shortcut is still there" >&2; return 1; }
    [ -z "$(installed_products)" ] ||
      { echo "msiexec /x ($1): still installed: $(installed_products)" >&2; return 1; }
    echo "  uninstalled ($1): the program's folder, the shortcut and the uninstall entry are gone"
  done
}

# The samples, as compare_samples measures them on both systems, with the installed program.
installed_cli_measures_samples() {
  (cd "$1" && "$wine" merovac-cli.exe --csv - samples >"$check/samples.csv") || [ $? -eq 1 ]
  cmp <(comparable_csv "$check/samples.csv") <(comparable_csv "$out/samples-linux.csv") ||
    { echo "the installed merovac-cli.exe's CSV differs from the Linux build's" >&2; return 1; }
  echo "  installed merovac-cli.exe: the samples' CSV equals the Linux build's"
}

installer_checks() (
  check=$out/installer-check
  local msi
  msi=$(msi_name "$version" perMachine)
  rm -rf "$check"
  mkdir -p "$check"
  own_display_and_prefix "$check" -fbdir "$check"

  echo "For every user ($msi):"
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
  echo "  installed: $program, an uninstall entry \"Merovac $version\", the shortcut $(basename "$shortcut")"
  check_uninstall_entry 'C:\Program Files\Merovac\' "$artefacts/$msi" || return

  # The shortcut's target and working folder, as Windows starts it.
  strings "$shortcut" | grep -qxF 'C:\Program Files\Merovac\merovac.exe' ||
    { echo "the shortcut does not start C:\\Program Files\\Merovac\\merovac.exe" >&2; return 1; }
  strings -el "$shortcut" | grep -qxF '%USERPROFILE%\' ||
    { echo "the shortcut's working folder is not %USERPROFILE%" >&2; return 1; }
  local folder
  folder=$("$wine" winepath -u "$("$wine" cmd /c echo %USERPROFILE% | tr -d '\r')")
  (cd "$folder" && rm -f MEMO.ini &&
     window_opens_and_closes '^Merovac$' "$check/Xvfb_screen0" "$artefacts/msi-window.png" \
       'C:\Program Files\Merovac\merovac.exe') || return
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
  (cd "$folder" && window_opens_and_closes 'samples\\fibre_3deg_w80\.bmp$' "" "" \
     'C:\Program Files\Merovac\merovac.exe' 'C:\Program Files\Merovac\samples\fibre_3deg_w80.bmp') ||
    return
  echo "  \"Open with\" Merovac for a .bmp opens it"
  installed_cli_measures_samples "$program" || return
  upgrade_and_uninstall perMachine "$program" "$shortcut" "$artefacts/$msi" || return

  # A user without administrator rights: into their own programs folder, their own registry.
  msi=$(msi_name "$version" perUser)
  echo "For one user ($msi):"
  (cd "$artefacts" && "$wine" msiexec /i "$msi" /qn) || { echo "msiexec /i: status $?" >&2; return 1; }
  local local_app_data
  local_app_data=$("$wine" cmd /c echo %LOCALAPPDATA% | tr -d '\r')
  program=$("$wine" winepath -u "$local_app_data")/Programs/Merovac
  for f in merovac.exe merovac-cli.exe Qt6Widgets.dll platforms/qwindows.dll samples/widths.csv; do
    [ -f "$program/$f" ] || { echo "msiexec /i (per user): no $f in $program" >&2; return 1; }
  done
  [ ! -e "$WINEPREFIX/drive_c/Program Files/Merovac" ] ||
    { echo "msiexec /i (per user): it wrote into Program Files" >&2; return 1; }
  [ "$(installed_products)" = "Merovac $version $version" ] ||
    { echo "installed (per user): $(installed_products)" >&2; return 1; }
  "$wine" reg query 'HKCU\Software\Classes\Merovac.bmp\shell\open\command' /ve >/dev/null ||
    { echo "\"Open with\" (per user): not registered for the user" >&2; return 1; }
  shortcut=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Merovac.lnk')
  [ -n "$shortcut" ] || { echo "msiexec /i (per user): no Start-menu shortcut" >&2; return 1; }
  echo "  installed: $program, an uninstall entry \"Merovac $version\" for the user, the shortcut"
  check_uninstall_entry "$local_app_data\\Programs\\Merovac\\" "$artefacts/$msi" || return
  installed_cli_measures_samples "$program" || return
  upgrade_and_uninstall perUser "$program" "$shortcut" "$artefacts/$msi"
)
