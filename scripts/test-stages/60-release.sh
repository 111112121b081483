# The release (scripts/release.sh) as users get it. Built twice, from two clean clones of the
# committed HEAD in different folders, the files must be the same bytes. Then the Debian
# package is checked by lintian and unpacked into a throwaway root, and the Windows files are
# installed, used, upgraded and removed in a private Wine session
# (tests/release/windows_packages_test.sh). Uncommitted changes are not part of what it tests.
work="$(mktemp -d "${TMPDIR:-/tmp}/wayfold-release.XXXXXX")"
trap 'rm -rf "$work"' EXIT
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "note: the working tree has uncommitted changes; this tests the committed HEAD $(git rev-parse --short HEAD)"

first="$work/first"
second="$work/second clone"  # another folder, with a blank in its path
head="$(git rev-parse HEAD)"
release() {  # clone folder
  git clone -q --no-hardlinks . "$1"
  git -C "$1" checkout -q --detach "$head"  # the same commit, even if one is made meanwhile
  echo "--- release in $1"
  bash "$1/scripts/release.sh" >"$work/release.log" 2>&1 || { cat "$work/release.log"; return 1; }
}
release "$first"
release "$second"

echo "--- both releases are the same bytes"
(cd "$first/dist" && sha256sum --quiet -c SHA256SUMS)
source "$first/build/release-native/packaging/release.env"
version="$WAYFOLD_VERSION"
architecture="$(dpkg --print-architecture)"
expected="SHA256SUMS wayfold-$version-windows-x64.msi wayfold-$version-windows-x64.zip wayfold-convert_${version}_$architecture.deb "
[ "$(LC_ALL=C ls "$first/dist" | tr '\n' ' ')" = "$expected" ] || { echo "dist/ holds: $(ls "$first/dist")"; exit 1; }
differ=0
for file in "$first"/dist/*; do
  name="${file##*/}"
  if ! cmp -s "$file" "$second/dist/$name"; then
    differ=1
    echo "DIFFERENT: $name"
    if command -v diffoscope >/dev/null; then
      diffoscope --text - "$file" "$second/dist/$name" | head -n 100 || true
    else
      cmp -l "$file" "$second/dist/$name" | head -n 20 || true
    fi
  fi
done
[ "$differ" -eq 0 ]
for program in "$first"/build/release-staging/windows-install/bin/*.exe; do
  headers="$(x86_64-w64-mingw32-objdump -p "$program")"
  grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970$' <<<"$headers" ||
    { echo "${program##*/} has a time stamp in its PE header"; exit 1; }
done
cat "$first/dist/SHA256SUMS"

echo "--- the Debian package"
deb="$first/dist/wayfold-convert_${version}_$architecture.deb"
# Clean down to lintian's pedantic tags.
lintian -I --pedantic --fail-on error,warning,info,pedantic "$deb" 2>/dev/null
files="$(dpkg-deb -c "$deb" | awk '{ print $6 }' | tr '\n' ' ')"
[ "$files" = "./ ./usr/ ./usr/bin/ ./usr/bin/wayfold-convert ./usr/share/ ./usr/share/doc/ ./usr/share/doc/wayfold-convert/ ./usr/share/doc/wayfold-convert/changelog.gz ./usr/share/doc/wayfold-convert/copyright ./usr/share/man/ ./usr/share/man/man1/ ./usr/share/man/man1/wayfold-convert.1.gz " ] ||
  { echo "the package holds: $files"; exit 1; }
root="$work/root"
dpkg-deb -x "$deb" "$root"
[ "$("$root/usr/bin/wayfold-convert" --version)" = "wayfold-convert $version" ]
mandoc -T lint "$root/usr/share/man/man1/wayfold-convert.1.gz"
mandoc -T utf8 "$root/usr/share/man/man1/wayfold-convert.1.gz" | sed 's/.\x08//g' >"$work/man.txt"  # no overstrike
grep -q 'wayfold-convert – convert the waypoints of GPX files to CSV' "$work/man.txt"
grep -q '^EXIT STATUS' "$work/man.txt"
echo "ok: lintian clean, its files, --version and the manual page from a throwaway root"

echo "--- cmake --install under a prefix"
prefix="$work/some prefix"
cmake --install "$first/build/release-native" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/wayfold-convert" ] && [ -f "$prefix/share/man/man1/wayfold-convert.1" ]
echo "ok: bin/wayfold-convert and share/man/man1/wayfold-convert.1"

echo "--- a higher version to upgrade to"
upgrade_version="$(echo "$version" | awk -F. '{ print $1 "." $2 + 1 ".0" }')"
sed -i "s/^project(wayfold VERSION $version /project(wayfold VERSION $upgrade_version /" "$second/CMakeLists.txt"
release_log="$work/release.log"
bash "$second/scripts/release.sh" >"$release_log" 2>&1 || { cat "$release_log"; exit 1; }
[ -f "$second/dist/wayfold-$upgrade_version-windows-x64.msi" ]

"$first/build/release-native/cli/wayfold-convert" -o "$work/expected.csv" examples/waypoints.gpx >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target wayfold_convert_installed >/dev/null
bash scripts/wine-session.sh bash tests/release/windows_packages_test.sh \
  "$first/dist" "$second/dist" "$work/expected.csv" build/windows/tests/e2e/wayfold_convert_installed.exe
