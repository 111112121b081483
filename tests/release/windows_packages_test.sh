#!/usr/bin/env bash
# The Windows files of a release as a user meets them, inside a Wine session
# (scripts/wine-session.sh; scripts/test-stages/60-release.sh runs it):
#
#   windows_packages_test.sh DIST UPGRADE_DIST EXPECTED_CSV DRIVER
#
# DIST and UPGRADE_DIST: the dist/ folders of a release and of a later build (a snapshot of
# the same numbered version, or a higher version);
# EXPECTED_CSV: the native converter's CSV of examples/waypoints.gpx; DRIVER: the
# wayfold_convert_installed.exe test program (tests/e2e).
#
# - the portable zip, unpacked into a folder whose name holds a blank: its text files have
#   CR LF line ends, and its wayfold-convert.exe converts the example to the same bytes;
# - the installer: its File table carries the programs' own versions; a silent install with
#   ADDTOPATH=0 puts the files under Program Files\wayfold, a Start-menu shortcut and one
#   entry in Settings > Apps (name, version, publisher, icon, links, comments, install
#   location), and leaves the system PATH alone; the installed wayfold.exe converts the
#   example through its real dialogs; the later build installed over it leaves one entry and
#   its own files, and puts the install folder on the system PATH, where a new Command Prompt
#   finds wayfold-convert; a silent removal leaves no file, folder, shortcut, PATH entry or
#   registry entry behind.
set -euo pipefail
export LC_ALL=C  # the order of ls

dist="$1" upgrade_dist="$2" expected_csv="$3" driver="$4"
scratch="$WINE_SESSION_DIR/release test"
mkdir -p "$scratch"
drive_c="$WINEPREFIX/drive_c"
install_dir="$drive_c/Program Files/wayfold"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
install_folder='C:\Program Files\wayfold\'

fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }
win() { winepath -w "$1" 2>/dev/null; }

# Runs a Windows program; its output goes to a file (a pipe would wait for Wine's own
# services) and is shown when it fails.
run() {
  local log="$scratch/run.log"
  if ! wine "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "wine $*"
  fi
}

# A registry query as text with LF line ends; empty when the key does not exist.
registry() { wine reg query "$@" >"$scratch/reg.txt" 2>/dev/null && tr -d '\r' <"$scratch/reg.txt" || true; }
registry_value() {  # key, value name
  registry "$1" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
# The Settings > Apps entries named wayfold, one key per line.
wayfold_entries() {
  registry "$uninstall_key" /s | awk '/^HKEY/ { key = $0 } /^ *DisplayName +REG_SZ +wayfold( .*)?$/ { print key }'
}
msi_property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'; }
product_code() { msi_property "$1" ProductCode; }
system_path() { registry_value "$environment_key" PATH; }
# The file version in the version record of a Windows program, as "1.2.3.4".
pe_file_version() {
  wrestool -x --raw -t 16 "$1" | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
at = data.index(struct.pack("<I", 0xFEEF04BD))
ms, ls = struct.unpack_from("<II", data, at + 8)
print(f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")'
}
shortcuts() { find "$drive_c" -path '*/Start Menu/Programs/wayfold.lnk'; }

name_of() { basename "$(ls "$1"/$2)"; }
msi="$(ls "$dist"/wayfold-*-windows-x64.msi)"
upgrade_msi="$(ls "$upgrade_dist"/wayfold-*-windows-x64.msi)"
version="$(name_of "$dist" 'wayfold-*-windows-x64.zip' | sed 's/^wayfold-\(.*\)-windows-x64.zip$/\1/')"
upgrade_version="$(name_of "$upgrade_dist" 'wayfold-*-windows-x64.zip' | sed 's/^wayfold-\(.*\)-windows-x64.zip$/\1/')"

echo "--- the portable zip"
portable_parent="$scratch/Portable programs"
unzip -q "$dist/wayfold-$version-windows-x64.zip" -d "$portable_parent"
portable="$portable_parent/wayfold-$version-windows-x64"
[ "$(ls "$portable" | tr '\n' ' ')" = "LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt wayfold-convert-completion.ps1 wayfold-convert.exe wayfold.exe waypoints.gpx " ] ||
  fail "the zip holds: $(ls "$portable" | tr '\n' ' ')"
for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt wayfold-convert-completion.ps1 waypoints.gpx; do
  if grep -qv $'\r$' "$portable/$text"; then fail "$text has a line without CR LF"; fi
done
ok "files, CR LF line ends"
(cd "$portable" && run ./wayfold-convert.exe waypoints.gpx)
cmp "$portable/waypoints.csv" "$expected_csv" || fail "the zip's wayfold-convert.exe wrote other CSV bytes"
ok "wayfold-convert.exe in \"${portable_parent##*/}\" writes the native build's CSV bytes"

echo "--- the installer's File table"
for program in wayfold.exe wayfold-convert.exe; do
  in_table="$(msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' -v name="$program" '$3 == name { print $5 }')"
  [ "$in_table" = "$(pe_file_version "$portable/$program")" ] || fail "File table version of $program: \"$in_table\""
done
ok "the File table carries the programs' versions ($in_table)"

echo "--- installing $version silently, without the PATH entry (ADDTOPATH=0)"
code="$(product_code "$msi")"
path_before="$(system_path)"
run msiexec /i "$(win "$msi")" ADDTOPATH=0 /qn
[ "$(ls "$install_dir" | tr '\n' ' ')" = "LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt wayfold-convert-completion.ps1 wayfold-convert.exe wayfold.exe " ] ||
  fail "Program Files\\wayfold holds: $(ls "$install_dir" | tr '\n' ' ')"
for file in LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt wayfold-convert-completion.ps1 wayfold-convert.exe wayfold.exe; do
  cmp "$install_dir/$file" "$portable/$file" || fail "installed $file differs from the zip's"
done
ok "the files under Program Files\\wayfold are the zip's"
# Wine puts the shortcuts of a per-machine package into the user's Start menu folder; Windows
# into the one of all users. Either is a Start menu the user sees.
[ "$(shortcuts | wc -l)" -eq 1 ] || fail "Start-menu shortcuts: $(shortcuts)"
grep -aq 'wayfold\.exe' "$(shortcuts)" || fail "the shortcut does not point to wayfold.exe"
ok "Start-menu shortcut \"wayfold\""
[ "$(wayfold_entries)" = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code" ] ||
  fail "entries in Settings > Apps: $(wayfold_entries)"
entry="$uninstall_key\\$code"
[ "$(registry_value "$entry" DisplayVersion)" = "$version" ] || fail "DisplayVersion: $(registry_value "$entry" DisplayVersion)"
[ "$(registry_value "$entry" Publisher)" = "the wayfold authors" ] || fail "Publisher: $(registry_value "$entry" Publisher)"
# Settings > Apps shows the icon the package names in ARPPRODUCTICON, which Windows Installer
# keeps in its own folder and records as the product's ProductIcon.
icon="$(registry 'HKLM\Software\Classes\Installer\Products' /s | sed -n 's/^ *ProductIcon *REG_SZ *//p' | grep -i "$code" || true)"
[ -n "$icon" ] && cmp "$(winepath -u "$icon" 2>/dev/null)" resources/icons/frame.ico ||
  fail "product icon: \"$icon\""
ok "one entry in Settings > Apps: wayfold $version, the wayfold authors, the program's icon"
for pair in URLInfoAbout:ARPURLINFOABOUT HelpLink:ARPHELPLINK URLUpdateInfo:ARPURLUPDATEINFO Comments:ARPCOMMENTS; do
  value="$(registry_value "$entry" "${pair%%:*}")"
  [ -n "$value" ] && [ "$value" = "$(msi_property "$msi" "${pair#*:}")" ] || fail "${pair%%:*}: \"$value\""
done
[ "$(registry_value "$entry" InstallLocation)" = "$install_folder" ] ||
  fail "InstallLocation: \"$(registry_value "$entry" InstallLocation)\""
ok "its links, comments and install location ($install_folder)"
[ "$(system_path)" = "$path_before" ] || fail "ADDTOPATH=0 changed the system PATH: $(system_path)"
ok "with ADDTOPATH=0 the system PATH stays as it was"

echo "--- converting the example with the installed wayfold.exe"
trips="$scratch/My trips"
mkdir -p "$trips"
cp examples/waypoints.gpx "$trips/"
run "$driver" 'C:\Program Files\wayfold\wayfold.exe' "$(win "$trips/waypoints.gpx")"
grep -q '^3 waypoints converted\.$' <<<"$(tr -d '\r' <"$scratch/run.log")" || { cat "$scratch/run.log"; fail "summary"; }
cmp "$trips/waypoints.csv" "$expected_csv" || fail "the installed wayfold.exe wrote other CSV bytes"
ok "the installed wayfold.exe converted the example through its dialogs"

echo "--- installing $upgrade_version over it"
upgrade_code="$(product_code "$upgrade_msi")"
run msiexec /i "$(win "$upgrade_msi")" /qn
[ "$(wayfold_entries)" = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$upgrade_code" ] ||
  fail "entries in Settings > Apps after the upgrade: $(wayfold_entries)"
# The installer's version holds numbers only: a snapshot's are its programs' (their fourth
# is the snapshot's day, never the release's 0), and it shows its whole version in its name.
upgrade_entry="$uninstall_key\\$upgrade_code"
upgrade_numbers="$(pe_file_version "$install_dir/wayfold-convert.exe")"
case "$upgrade_version" in
  *[-+]snapshot*) [ "${upgrade_numbers##*.}" != 0 ] || fail "the snapshot's numbers are the release's: $upgrade_numbers" ;;
  *) upgrade_numbers="${upgrade_numbers%.0}" ;;
esac
[ "$(registry_value "$upgrade_entry" DisplayVersion)" = "$upgrade_numbers" ] ||
  fail "DisplayVersion after the upgrade: $(registry_value "$upgrade_entry" DisplayVersion), not $upgrade_numbers"
case "$upgrade_version" in
  *[-+]*) [ "$(registry_value "$upgrade_entry" DisplayName)" = "wayfold $upgrade_version" ] || fail "DisplayName of the snapshot" ;;
esac
unzip -q "$upgrade_dist/wayfold-$upgrade_version-windows-x64.zip" -d "$scratch/upgrade"
for file in LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt wayfold-convert-completion.ps1 wayfold-convert.exe wayfold.exe; do
  cmp "$install_dir/$file" "$scratch/upgrade/wayfold-$upgrade_version-windows-x64/$file" ||
    fail "after the upgrade, $file is not the new version's"
done
run "$install_dir/wayfold-convert.exe" --version
[ "$(tr -d '\r' <"$scratch/run.log")" = "wayfold-convert $upgrade_version" ] || fail "--version after the upgrade"
[ "$(shortcuts | wc -l)" -eq 1 ] || fail "shortcuts after the upgrade: $(shortcuts)"
ok "one entry, wayfold $upgrade_version, its files"
[ "$(system_path)" = "$path_before;$install_folder" ] || fail "the system PATH after the install: $(system_path)"
# A new Command Prompt in another folder finds the converter on the PATH.
run cmd /c 'cd /d C:\ && wayfold-convert --version'
[ "$(tr -d '\r' <"$scratch/run.log")" = "wayfold-convert $upgrade_version" ] || fail "wayfold-convert on the PATH: $(cat "$scratch/run.log")"
ok "the install folder at the end of the system PATH; a new Command Prompt runs wayfold-convert"

echo "--- removing it silently"
run msiexec /x "$upgrade_code" /qn
left="$(find "$drive_c" -iname '*wayfold*')"
[ -z "$left" ] || fail "left behind: $left"
[ -z "$(wayfold_entries)" ] || fail "entries left in Settings > Apps: $(wayfold_entries)"
[ -z "$(registry 'HKLM\Software\wayfold')" ] || fail "HKLM\\Software\\wayfold is left"
[ -z "$(registry 'HKLM\Software\Classes\Installer\Products' /s | grep -i wayfold)" ] || fail "Windows Installer still lists wayfold"
# Wine's removal leaves the separator behind the value it takes out (Windows takes both).
path_after="$(system_path)"
[ "${path_after%;}" = "${path_before%;}" ] || fail "the system PATH after the removal: $path_after"
ok "no file, folder, shortcut, PATH entry or registry entry left"
