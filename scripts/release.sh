#!/usr/bin/env bash
# Builds what users download, from this checkout, into dist/:
#
#   wayfold-VERSION-windows-x64.zip   the portable Windows programs, guide, license, example
#   wayfold-VERSION-windows-x64.msi   the Windows installer (wixl)
#   wayfold-convert_VERSION_ARCH.deb  the command-line converter for Debian and Ubuntu
#   SHA256SUMS                        the checksums of the three
#
# The version is the project's (CMakeLists.txt). The files are reproducible: the same commit
# gives the same bytes in any folder and at any time. Every time stamp is SOURCE_DATE_EPOCH
# (default: the time of the last commit), the programs carry no build time or path, archive
# entries are sorted with fixed owners and modes. The builds use their own folders
# (build/release-windows, build/release-native; presets of the same names), so they never mix
# with a developer's builds; build/release-staging holds the files on their way to dist/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null)" ||
    { echo "release.sh: not a git checkout; set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)" >&2; exit 2; }
fi
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8  # zip and cabinet files store local times; sort and date in one locale
umask 022
jobs="$(nproc)"

echo "--- building (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
for preset in release-windows release-native; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs" >/dev/null
done
# shellcheck source=packaging/release.env.in
source build/release-windows/packaging/release.env
version="$WAYFOLD_VERSION"
windows_generated=build/release-windows/packaging
native_generated=build/release-native/packaging

staging="$PWD/build/release-staging"
dist="$PWD/dist"
rm -rf "$staging" "$dist"
mkdir -p "$staging" "$dist"

with_crlf() { sed 's/\r*$/\r/' "$1"; }  # a text file with CR LF line ends, for Windows users
fix_times() { find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# --- Windows: whatever the Windows build installs, with the guide, the license and the example.
portable_name="wayfold-$version-windows-x64"
portable="$staging/$portable_name"
# Stripped by the linker (the preset's -s): strip would write a time stamp into the PE header.
cmake --install build/release-windows --prefix "$staging/windows-install" >/dev/null
mkdir "$portable"
cp "$staging"/windows-install/bin/*.exe "$portable/"
with_crlf "$windows_generated/README.txt" >"$portable/README.txt"
with_crlf LICENSE >"$portable/LICENSE.txt"
with_crlf examples/waypoints.gpx >"$portable/waypoints.gpx"
chmod 0644 "$portable"/*
fix_times "$portable"

echo "--- $portable_name.zip"
# Sorted entries, no extra fields (owners, Unix times): only the names, modes, DOS times, bytes.
(cd "$staging" && find "$portable_name" -type f | sort | zip -q -X -D -9 "$dist/$portable_name.zip" -@)

echo "--- $portable_name.msi"
# wixl ignores SOURCE_DATE_EPOCH and writes the clock's time and a random package code: it
# runs under faketime at SOURCE_DATE_EPOCH, and msibuild then sets a package code derived
# from the package's contents (a different package gets a different code).
installer="$staging/msi"
mkdir "$installer"
cp "$portable"/{wayfold.exe,wayfold-convert.exe,README.txt,LICENSE.txt} "$installer/"
cp resources/icons/frame.ico "$installer/wayfold.ico"
cp "$windows_generated/wayfold.wxs" "$installer/"
fix_times "$installer"
fake_time="$(date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')"
package_code="$(cd "$installer" && sha256sum -- * | python3 -c '
import sys, uuid
print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.stdin.read())).upper())' "$WAYFOLD_MSI_UPGRADE_CODE")"
(cd "$installer" && faketime -f "$fake_time" wixl -a x64 -o wayfold.msi wayfold.wxs)
faketime -f "$fake_time" msibuild "$installer/wayfold.msi" \
  -s "wayfold $version" "$WAYFOLD_AUTHORS" "x64;1033" "{$package_code}"
cp "$installer/wayfold.msi" "$dist/$portable_name.msi"

# --- Debian: what `cmake --install` of the native build puts under /usr, stripped, with the
# documents Debian asks for.
architecture="$(dpkg --print-architecture)"
deb_name="wayfold-convert_${version}_$architecture.deb"
echo "--- $deb_name"
root="$staging/deb"
DESTDIR="$root" cmake --install build/release-native --prefix /usr --strip >/dev/null
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/wayfold-convert"  # as Debian's dh_strip
gzip -9n "$root/usr/share/man/man1/wayfold-convert.1"
doc="$root/usr/share/doc/wayfold-convert"
mkdir -p "$doc"
{
  cat "$native_generated/copyright"
  # The license text as the copyright format wants it: indented, blank lines as " .".
  sed -n '/^Permission/,$p' LICENSE | sed 's/^$/./; s/^/ /'
} >"$doc/copyright"
sed "s/RELEASE_DATE/$(date -R -d "@$SOURCE_DATE_EPOCH")/" "$native_generated/changelog" | gzip -9n >"$doc/changelog.gz"
mkdir "$root/DEBIAN"
# The shared libraries the program needs, as Debian's own packages declare them.
mkdir -p "$staging/shlibdeps/debian"
printf 'Source: wayfold\n\nPackage: wayfold-convert\nArchitecture: any\n' >"$staging/shlibdeps/debian/control"
depends="$(cd "$staging/shlibdeps" && dpkg-shlibdeps -O "$root/usr/bin/wayfold-convert" | sed -n 's/^shlibs:Depends=//p')"
# Installed-Size as dpkg-gencontrol counts it (KiB per file rounded up, 1 per folder), which
# does not depend on the file system the package is built on.
installed_size="$(cd "$root" && find usr -printf '%y %s\n' | awk '$1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }')"
{
  cat "$native_generated/control"
  printf 'Architecture: %s\nDepends: %s\nInstalled-Size: %s\n' "$architecture" "$depends" "$installed_size"
} >"$root/DEBIAN/control"
(cd "$root" && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN"/*
fix_times "$root"
dpkg-deb --root-owner-group -Zxz --build "$root" "$dist/$deb_name" >/dev/null

(cd "$dist" && sha256sum -- "$portable_name.zip" "$portable_name.msi" "$deb_name" >SHA256SUMS)
echo "--- dist/"
cat "$dist/SHA256SUMS"
