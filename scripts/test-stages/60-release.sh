# The release (scripts/release.sh) as users get it, from two clean clones of the committed HEAD
# in different folders, each with the tag of the project version (in the clones only):
# - a commit tagged with another version, and uncommitted changes, are refused;
# - the tag builds the release's files, the same bytes in both clones;
# - the source archive and the Debian source package hold the tagged tree; lintian finds
#   nothing in the source package and the .deb; the .deb's program, manual page (against
#   --help) and oldest Ubuntu, from a throwaway root;
# - a commit after the tag, released with a throwaway certificate and GnuPG key, is a signed
#   snapshot under its own names, and the signatures verify (a changed file fails);
# - in a private Wine session (tests/release/windows_packages_test.sh): the zip, the installer
#   with ADDTOPATH=0, the snapshot installed over it with the PATH entry, the removal.
# Uncommitted changes are not part of what it tests.
set -euo pipefail
work="$(mktemp -d "${TMPDIR:-/tmp}/wayfold-release.XXXXXX")"
export GNUPGHOME="$work/gnupg"
cleanup() {
  [ ! -d "$GNUPGHOME" ] || gpgconf --kill all 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "note: the working tree has uncommitted changes; this tests the committed HEAD $(git rev-parse --short HEAD)"

head="$(git rev-parse HEAD)"
version="$(sed -n 's/^project(wayfold VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)"
architecture="$(dpkg --print-architecture)"
first="$work/first"
second="$work/second clone"  # another folder, with a blank in its path
in_clone() { git -C "$1" -c user.name="release test" -c user.email=test@wayfold.invalid "${@:2}"; }
clone() {  # folder
  git clone -q --no-hardlinks . "$1"
  git -C "$1" checkout -q --detach "$head"  # the same commit, even if one is made meanwhile
  git -C "$1" tag -d $(git -C "$1" tag --list 'v*') >/dev/null 2>&1 || true
}
release() {  # clone folder, then variables for release.sh
  echo "--- release in $1"
  (cd "$1" && env "${@:2}" bash scripts/release.sh) >"$work/release.log" 2>&1 || { cat "$work/release.log"; return 1; }
}
refused() {  # clone folder, expected message
  if (cd "$1" && bash scripts/release.sh) >"$work/refusal.log" 2>&1; then
    echo "release.sh did not refuse: $2"; exit 1
  fi
  grep -qF "$2" "$work/refusal.log" || { cat "$work/refusal.log"; exit 1; }
  [ ! -e "$1/dist" ] || { echo "release.sh left dist/ after refusing"; exit 1; }
}

clone "$first"
clone "$second"
echo "--- what is refused"
in_clone "$first" tag v0.0.9
refused "$first" "this commit is tagged v0.0.9, but the project version is $version"
in_clone "$first" tag -d v0.0.9 >/dev/null
echo >>"$first/README.md"
refused "$first" "the working tree has uncommitted changes"
in_clone "$first" checkout -q README.md
echo "ok: a tag of another version, uncommitted changes"
in_clone "$first" tag -a -m "wayfold $version" "v$version"  # as a maintainer tags
in_clone "$second" tag "v$version"
release "$first"
release "$second"

echo "--- both releases are the same bytes"
dist="$first/dist"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS)
expected="SHA256SUMS wayfold-$version-release-notes.md wayfold-$version-windows-x64.msi wayfold-$version-windows-x64.zip wayfold-$version.tar.gz wayfold-convert_$version-1_$architecture.deb wayfold_$version-1.debian.tar.xz wayfold_$version-1.dsc wayfold_$version.orig.tar.gz "
[ "$(LC_ALL=C ls "$dist" | tr '\n' ' ')" = "$expected" ] || { echo "dist/ holds: $(ls "$dist")"; exit 1; }
differ=0
for file in "$dist"/*; do
  name="${file##*/}"
  if ! cmp -s "$file" "$second/dist/$name"; then
    differ=1
    echo "DIFFERENT: $name"
    diffoscope --text - "$file" "$second/dist/$name" | head -n 100 || true
  fi
done
[ "$differ" -eq 0 ]
for program in "$first"/build/release-staging/windows-install/bin/*.exe; do
  headers="$(x86_64-w64-mingw32-objdump -p "$program")"
  grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970$' <<<"$headers" ||
    { echo "${program##*/} has a time stamp in its PE header"; exit 1; }
done
cat "$dist/SHA256SUMS"

echo "--- the sources and the release notes"
tree="$(git ls-tree -r --name-only "$head" | sed "s|^|wayfold-$version/|" | LC_ALL=C sort)"
[ "$(tar -tzf "$dist/wayfold-$version.tar.gz" | grep -v '/$' | LC_ALL=C sort)" = "$tree" ] ||
  { echo "the source archive is not the tagged tree"; exit 1; }
dpkg-source -x "$dist/wayfold_$version-1.dsc" "$work/source-package" >"$work/dpkg-source.log" 2>&1 ||
  { cat "$work/dpkg-source.log"; exit 1; }
mkdir "$work/source-archive"
tar -xzf "$dist/wayfold-$version.tar.gz" -C "$work/source-archive"
diff -r -x .pc "$work/source-archive/wayfold-$version" "$work/source-package"  # .pc: dpkg-source's own
notes="$dist/wayfold-$version-release-notes.md"
head -n 1 "$notes" | grep -qx "# wayfold $version"
grep -q "^Released [0-9-]*, from the tag v$version " "$notes"
grep -qx '### Added' "$notes" && ! grep -q '^## \[' "$notes" ||
  { echo "the release notes are not CHANGELOG.md's section of $version:"; cat "$notes"; exit 1; }
echo "ok: the source archive and the unpacked source package are the tagged tree; the notes are its changes"

echo "--- the Debian packages"
deb="$dist/wayfold-convert_$version-1_$architecture.deb"
# Clean down to lintian's pedantic tags, the source package and the binary one.
lintian -I --pedantic --fail-on error,warning,info,pedantic "$dist/wayfold_$version-1.dsc" "$deb" 2>/dev/null
files="$(dpkg-deb -c "$deb" | awk '{ print $6 }' | tr '\n' ' ')"
[ "$files" = "./ ./usr/ ./usr/bin/ ./usr/bin/wayfold-convert ./usr/share/ ./usr/share/doc/ ./usr/share/doc/wayfold-convert/ ./usr/share/doc/wayfold-convert/changelog.Debian.gz ./usr/share/doc/wayfold-convert/changelog.gz ./usr/share/doc/wayfold-convert/copyright ./usr/share/doc/wayfold-convert/examples/ ./usr/share/doc/wayfold-convert/examples/waypoints.gpx ./usr/share/lintian/ ./usr/share/lintian/overrides/ ./usr/share/lintian/overrides/wayfold-convert ./usr/share/man/ ./usr/share/man/man1/ ./usr/share/man/man1/wayfold-convert.1.gz " ] ||
  { echo "the package holds: $files"; exit 1; }
# README.md: "Ubuntu 22.04 or later", whose C library is 2.35.
glibc="$(dpkg-deb -f "$deb" Depends | sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p')"
dpkg --compare-versions "$glibc" le 2.35 || { echo "the package needs glibc $glibc, more than Ubuntu 22.04's 2.35"; exit 1; }
root="$work/root"
dpkg-deb -x "$deb" "$root"
[ "$("$root/usr/bin/wayfold-convert" --version)" = "wayfold-convert $version" ]
bash tests/release/manual_page_test.sh "$root/usr/share/man/man1/wayfold-convert.1.gz" "$root/usr/bin/wayfold-convert" "$version"
echo "ok: lintian clean, its files, glibc $glibc, --version and the manual page from a throwaway root"

echo "--- cmake --install under a prefix"
prefix="$work/some prefix"
cmake --install "$(ls -d "$first"/build/release-staging/debian/wayfold-"$version"/obj-*)" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/wayfold-convert" ] && [ -f "$prefix/share/man/man1/wayfold-convert.1" ]
echo "ok: bin/wayfold-convert and share/man/man1/wayfold-convert.1"

echo "--- a commit after the tag, signed with a throwaway certificate and GnuPG key"
keys="$work/keys"
mkdir -p "$keys" "$GNUPGHOME"
chmod 700 "$GNUPGHOME"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=wayfold release test" \
  -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
  -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null
gpg --batch --quiet --passphrase '' --quick-generate-key "wayfold release test <test@wayfold.invalid>" ed25519 sign 1d
in_clone "$second" commit -q --allow-empty -m "A commit after the release"
release "$second" WAYFOLD_SIGNING_CERT="$keys/cert.pem" WAYFOLD_SIGNING_KEY="$keys/key.pem" \
  WAYFOLD_GPG_KEY=test@wayfold.invalid
snapshot_dist="$second/dist"
snapshot="$(sed -n 's/^# wayfold //p' "$snapshot_dist"/*-release-notes.md)"
[[ "$snapshot" == "$version+snapshot."*".g$(git -C "$second" rev-parse --short=12 HEAD)" ]] ||
  { echo "the snapshot's version: $snapshot"; exit 1; }
for file in "$snapshot_dist"/*; do
  case "${file##*/}" in
    SHA256SUMS | SHA256SUMS.asc | *"$snapshot"*) ;;
    *) echo "a snapshot file without the snapshot's version: ${file##*/}"; exit 1 ;;
  esac
done
snapshot_deb="$snapshot_dist/wayfold-convert_$snapshot-1_$architecture.deb"
[ "$(dpkg-deb -f "$snapshot_deb" Version)" = "$snapshot-1" ]
dpkg-deb -x "$snapshot_deb" "$work/snapshot-root"
[ "$("$work/snapshot-root/usr/bin/wayfold-convert" --version)" = "wayfold-convert $snapshot" ]
unzip -q "$snapshot_dist/wayfold-$snapshot-windows-x64.zip" -d "$work/snapshot-zip"
snapshot_programs="$work/snapshot-zip/wayfold-$snapshot-windows-x64"
wrestool -x --raw -t 16 "$snapshot_programs/wayfold-convert.exe" | iconv -f UTF-16LE -t UTF-8 | grep -aq "$snapshot" ||
  { echo "wayfold-convert.exe's version record does not name $snapshot"; exit 1; }
msiinfo suminfo "$snapshot_dist/wayfold-$snapshot-windows-x64.msi" | grep -qx "Subject: wayfold $snapshot"
echo "ok: $snapshot in every file name, the package version, --version, the version record, the installer"

(cd "$snapshot_dist" && sha256sum --quiet -c SHA256SUMS)
gpg --batch --quiet --verify "$snapshot_dist/SHA256SUMS.asc" "$snapshot_dist/SHA256SUMS" 2>/dev/null
for file in "$snapshot_programs/wayfold.exe" "$snapshot_programs/wayfold-convert.exe" \
            "$snapshot_dist/wayfold-$snapshot-windows-x64.msi"; do
  osslsigncode verify -CAfile "$keys/cert.pem" -in "$file" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; echo "${file##*/}: its signature does not verify"; exit 1; }
done
# A changed file fails both checks.
sed 's/^./0/' "$snapshot_dist/SHA256SUMS" >"$work/SHA256SUMS"
if gpg --batch --verify "$snapshot_dist/SHA256SUMS.asc" "$work/SHA256SUMS" 2>/dev/null; then
  echo "gpg verifies a changed SHA256SUMS"; exit 1
fi
cp "$snapshot_programs/wayfold-convert.exe" "$work/changed.exe"
printf 'x' | dd of="$work/changed.exe" bs=1 seek=1024 conv=notrunc 2>/dev/null
if osslsigncode verify -CAfile "$keys/cert.pem" -in "$work/changed.exe" >/dev/null 2>&1; then
  echo "osslsigncode verifies a changed wayfold-convert.exe"; exit 1
fi
echo "ok: both programs and the installer verify with osslsigncode, SHA256SUMS with gpg; changed files do not"

"$root/usr/bin/wayfold-convert" -o "$work/expected.csv" examples/waypoints.gpx >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target wayfold_convert_installed >/dev/null
bash scripts/wine-session.sh bash tests/release/windows_packages_test.sh \
  "$dist" "$snapshot_dist" "$work/expected.csv" build/windows/tests/e2e/wayfold_convert_installed.exe
