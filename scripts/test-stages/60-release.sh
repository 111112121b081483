# The release (scripts/release.sh) as users get it, from two clean clones of the committed HEAD
# in different folders, each with the tag of the project version (in the clones only):
# - a commit tagged with another version, uncommitted changes, and the tag without signing
#   material are refused; before the tag, a snapshot's version sorts below the release;
# - the tag with WAYFOLD_UNSIGNED=1 builds the release's files, the same bytes in both clones;
# - the source archive and the Debian source package hold the tagged tree; the notes state
#   SOURCE_DATE_EPOCH and the .buildinfo; lintian finds nothing in the source package and the
#   .debs (amd64, arm64); the .deb's program, manual page, shell completions (in bash, zsh and
#   fish) and oldest Ubuntu, from a throwaway root;
# - the arm64 .deb's and the static archives' programs (tests/release/linux_programs_test.sh):
#   their files, and the native program's CSV bytes on the example and generated inputs, under
#   qemu-user for 64-bit ARM;
# - the third-party notices in the zip, the installer and the .deb's copyright; the SBOM names
#   what each program links, every part of it covered by the notices;
# - the tag signed with a throwaway certificate and GnuPG key and time-stamped by a local
#   time-stamp server: the public key ships and matches the fingerprint in the notes, the
#   signatures and time-stamps verify (a changed file fails), and without their signatures the
#   programs are the unsigned build's bytes;
# - a commit after the tag, signed without a time-stamp (the log says so), is a snapshot under
#   its own names that sorts above the release, whose Windows numbers are not the release's;
# - in a private Wine session (tests/release/windows_packages_test.sh): the zip, the installer
#   with ADDTOPATH=0, the snapshot installed over it with the PATH entry, the removal.
# Uncommitted changes are not part of what it tests.
set -euo pipefail
# The manifests' schema check needs jsonschema and PyYAML: those of the python3 on PATH, else
# Debian's (scripts/setup.sh installs them).
schema_python=python3
python3 -c "import jsonschema, yaml" 2>/dev/null || schema_python=/usr/bin/python3
work="$(mktemp -d "${TMPDIR:-/tmp}/wayfold-release.XXXXXX")"
export GNUPGHOME="$work/gnupg"
timestamp_server_pid=""
cleanup() {
  [ -z "$timestamp_server_pid" ] || kill "$timestamp_server_pid" 2>/dev/null || true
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
refused() {  # clone folder, expected message, then variables for release.sh
  if (cd "$1" && env "${@:3}" bash scripts/release.sh) >"$work/refusal.log" 2>&1; then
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

echo "--- before the tag: a snapshot sorts below the release"
read -r early_kind early_version early_debian <<<"$(cd "$first" && bash scripts/release-version.sh | sed 's/[a-z_]*=//g')"
hash="$(git -C "$first" rev-parse --short=12 HEAD)"
[ "$early_kind" = snapshot ] && [[ "$early_version" == "$version-snapshot."*".g$hash" ]] &&
  [ "$early_debian" = "${early_version/-snapshot/~snapshot}" ] ||
  { echo "a snapshot before the tag: $early_kind $early_version $early_debian"; exit 1; }
dpkg --compare-versions "$early_debian-1" lt "$version-1" || { echo "$early_debian-1 sorts above $version-1"; exit 1; }
echo "ok: $early_debian-1 < $version-1 for dpkg, $early_version a SemVer pre-release of $version"

in_clone "$first" tag -a -m "wayfold $version" "v$version"  # as a maintainer tags
in_clone "$second" tag "v$version"
refused "$first" "the release $version would be unsigned: set WAYFOLD_SIGNING_CERT and WAYFOLD_SIGNING_KEY (Authenticode), WAYFOLD_GPG_KEY"
refused "$first" "would be unsigned: set WAYFOLD_GPG_KEY" WAYFOLD_SIGNING_CERT=/dev/null WAYFOLD_SIGNING_KEY=/dev/null
echo "ok: a tagged release without signing material stops"
release "$first" WAYFOLD_UNSIGNED=1
release "$second" WAYFOLD_UNSIGNED=1

echo "--- both releases are the same bytes"
dist="$first/dist"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS)
expected="SHA256SUMS wayfold-$version-release-notes.md wayfold-$version-windows-x64.msi wayfold-$version-windows-x64.zip wayfold-$version.scoop.json wayfold-$version.spdx.json wayfold-$version.tar.gz wayfold-$version.winget.yaml wayfold-convert-$version-linux-aarch64.tar.gz wayfold-convert-$version-linux-x86_64.tar.gz wayfold-convert_$version-1_$architecture.deb wayfold-convert_$version-1_arm64.deb wayfold_$version-1.debian.tar.xz wayfold_$version-1.dsc wayfold_$version-1_$architecture.buildinfo wayfold_$version-1_arm64.buildinfo wayfold_$version.orig.tar.gz "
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
unsigned_dist="$work/unsigned-dist"
cp -r "$dist" "$unsigned_dist"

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
commit_time="$(git log -1 --format=%ct "$head")"
grep -q "^Built with SOURCE_DATE_EPOCH=$commit_time " "$notes" && grep -qF "wayfold_$version-1_$architecture.buildinfo" "$notes" ||
  { echo "the release notes do not state SOURCE_DATE_EPOCH=$commit_time and the .buildinfo:"; cat "$notes"; exit 1; }
for name in "wayfold-convert_$version-1_arm64.deb" "wayfold-convert-$version-linux-x86_64.tar.gz" \
            "wayfold-convert-$version-linux-aarch64.tar.gz" "wayfold_$version-1_arm64.buildinfo"; do
  grep -qF "$name" "$notes" || { echo "the release notes do not name $name:"; cat "$notes"; exit 1; }
done
buildinfo="$dist/wayfold_$version-1_$architecture.buildinfo"
grep -q " $(sha256sum <"$dist/wayfold-convert_$version-1_$architecture.deb" | cut -d' ' -f1) .* wayfold-convert_$version-1_$architecture.deb$" "$buildinfo" &&
  grep -q "^ SOURCE_DATE_EPOCH=\"$commit_time\"$" "$buildinfo" ||
  { echo "the .buildinfo does not name the .deb's checksum and SOURCE_DATE_EPOCH:"; cat "$buildinfo"; exit 1; }
echo "ok: the source archive and the unpacked source package are the tagged tree; the notes are its changes, SOURCE_DATE_EPOCH, the .buildinfo, the new platforms' files"

echo "--- the Debian packages"
deb="$dist/wayfold-convert_$version-1_$architecture.deb"
arm64_deb="$dist/wayfold-convert_$version-1_arm64.deb"
# Clean down to lintian's pedantic tags, the source package and both binary ones.
lintian -I --pedantic --fail-on error,warning,info,pedantic "$dist/wayfold_$version-1.dsc" "$deb" "$arm64_deb" 2>/dev/null
for package in "$deb" "$arm64_deb"; do
  files="$(dpkg-deb -c "$package" | awk '{ print $6 }' | tr '\n' ' ')"
  [ "$files" = "./ ./usr/ ./usr/bin/ ./usr/bin/wayfold-convert ./usr/share/ ./usr/share/bash-completion/ ./usr/share/bash-completion/completions/ ./usr/share/bash-completion/completions/wayfold-convert ./usr/share/doc/ ./usr/share/doc/wayfold-convert/ ./usr/share/doc/wayfold-convert/changelog.Debian.gz ./usr/share/doc/wayfold-convert/changelog.gz ./usr/share/doc/wayfold-convert/copyright ./usr/share/doc/wayfold-convert/examples/ ./usr/share/doc/wayfold-convert/examples/waypoints.gpx ./usr/share/fish/ ./usr/share/fish/vendor_completions.d/ ./usr/share/fish/vendor_completions.d/wayfold-convert.fish ./usr/share/lintian/ ./usr/share/lintian/overrides/ ./usr/share/lintian/overrides/wayfold-convert ./usr/share/man/ ./usr/share/man/man1/ ./usr/share/man/man1/wayfold-convert.1.gz ./usr/share/zsh/ ./usr/share/zsh/vendor-completions/ ./usr/share/zsh/vendor-completions/_wayfold-convert " ] ||
    { echo "${package##*/} holds: $files"; exit 1; }
  # README.md: "Ubuntu 22.04 or later", whose C library is 2.35.
  glibc="$(dpkg-deb -f "$package" Depends | sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p')"
  dpkg --compare-versions "$glibc" le 2.35 || { echo "${package##*/} needs glibc $glibc, more than Ubuntu 22.04's 2.35"; exit 1; }
done
root="$work/root"
dpkg-deb -x "$deb" "$root"
[ "$("$root/usr/bin/wayfold-convert" --version)" = "wayfold-convert $version" ]
bash tests/release/manual_page_test.sh "$root/usr/share/man/man1/wayfold-convert.1.gz" "$version"
bash tests/release/completions_test.sh "$root"
echo "ok: lintian clean, the files of both, glibc $glibc at most, --version, the manual page and the completions from a throwaway root"
bash tests/release/linux_programs_test.sh "$dist" "$version" "$root"

echo "--- the third-party notices and the SBOM"
unzip -q "$dist/wayfold-$version-windows-x64.zip" -d "$work/release-zip"
release_programs="$work/release-zip/wayfold-$version-windows-x64"
sed 's/\r*$/\r/' packaging/THIRD-PARTY-NOTICES.txt | cmp - "$release_programs/THIRD-PARTY-NOTICES.txt"
msiinfo export "$dist/wayfold-$version-windows-x64.msi" File | tr -d '\r' | cut -f3 | grep -qx 'THIRD-PARTY-NOTICES.txt' ||
  { echo "the installer has no THIRD-PARTY-NOTICES.txt"; exit 1; }
copyright="$root/usr/share/doc/wayfold-convert/copyright"
grep -qx 'Files: packaging/THIRD-PARTY-NOTICES.txt' "$copyright" ||
  { echo "the .deb's copyright does not cover THIRD-PARTY-NOTICES.txt"; exit 1; }
sbom="$dist/wayfold-$version.spdx.json"
python3 - "$sbom" "$dist" packaging/THIRD-PARTY-NOTICES.txt "$version" "$architecture" <<'PY'
import hashlib, json, os, sys
sbom, dist, notices = json.load(open(sys.argv[1])), sys.argv[2], open(sys.argv[3]).read()
version, architecture = sys.argv[4:6]
packages = {p["SPDXID"]: p for p in sbom["packages"]}
assert sbom["spdxVersion"] == "SPDX-2.3" and sbom["dataLicense"] == "CC0-1.0", "not an SPDX 2.3 document"
for spdx_id in sbom["documentDescribes"]:
    package = packages[spdx_id]
    digest = hashlib.sha256(open(os.path.join(dist, package["name"]), "rb").read()).hexdigest()
    assert package["checksums"] == [{"algorithm": "SHA256", "checksumValue": digest}], package["name"]
for relationship in sbom["relationships"]:
    assert relationship["spdxElementId"] in packages and relationship["relatedSpdxElement"] in packages, relationship
windows = [f"wayfold-{version}-windows-x64.zip", f"wayfold-{version}-windows-x64.msi"]
debs = [f"wayfold-convert_{version}-1_{architecture}.deb", f"wayfold-convert_{version}-1_arm64.deb"]
archives = [f"wayfold-convert-{version}-linux-x86_64.tar.gz", f"wayfold-convert-{version}-linux-aarch64.tar.gz"]
assert sorted(packages[i]["name"] for i in sbom["documentDescribes"]) == sorted(windows + debs + archives)
contained = {}  # a released file's name: the programs in it
for r in sbom["relationships"]:
    if r["relationshipType"] == "CONTAINS":
        contained.setdefault(packages[r["spdxElementId"]]["name"], []).append(r["relatedSpdxElement"])
def links(program_id, kind):
    return sorted(packages[r["relatedSpdxElement"]]["name"] for r in sbom["relationships"]
                  if r["relationshipType"] == kind and r["spdxElementId"] == program_id)
parts = set()  # of the statically linked programs
for name in windows:
    assert sorted(packages[p]["name"] for p in contained[name]) == ["wayfold-convert.exe", "wayfold.exe"], name
    for program_id in contained[name]:
        windows_parts = links(program_id, "STATIC_LINK")
        assert windows_parts == ["MinGW-w64 runtime", "libgcc", "libstdc++", "winpthreads", "zlib"], (name, windows_parts)
        parts.update(windows_parts)
for name in archives:
    [program_id] = contained[name]
    linux_parts = links(program_id, "STATIC_LINK")
    assert linux_parts == ["glibc", "libgcc", "libstdc++", "zlib"], (name, linux_parts)
    parts.update(linux_parts)
for part in parts:
    assert f"\n{part}\n" in notices or f"\n  {part} " in notices, f"THIRD-PARTY-NOTICES.txt has no part {part}"
for name in debs:
    [program_id] = contained[name]
    dynamic = links(program_id, "DYNAMIC_LINK")
    assert "libc6" in dynamic and "libstdc++6" in dynamic and "zlib1g" in dynamic and not links(program_id, "STATIC_LINK"), (name, dynamic)
print("ok: the SBOM describes the zip, the installer, both .debs and both archives by their checksums; each Windows",
      "program links", ", ".join(windows_parts), "and each static Linux program", ", ".join(linux_parts),
      "(each in the notices); each .deb's program", ", ".join(dynamic))
PY
echo "ok: the notices in the zip (CR LF), the installer and the .deb's copyright"
"$schema_python" tests/release/manifests_test.py "$dist" "$version"

echo "--- cmake --install under a prefix"
prefix="$work/some prefix"
cmake --install "$(ls -d "$first"/build/release-staging/debian/wayfold-"$version"/obj-*)" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/wayfold-convert" ] && [ -f "$prefix/share/man/man1/wayfold-convert.1" ] &&
  [ -f "$prefix/share/bash-completion/completions/wayfold-convert" ]
echo "ok: bin/wayfold-convert, share/man/man1/wayfold-convert.1, the completions"

echo "--- the tag signed with a throwaway certificate and GnuPG key, time-stamped by a local server"
keys="$work/keys"
mkdir -p "$keys/time-stamps" "$GNUPGHOME"
chmod 700 "$GNUPGHOME"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=wayfold release test" \
  -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
  -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null
gpg --batch --quiet --passphrase '' --quick-generate-key "wayfold release test <test@wayfold.invalid>" ed25519 sign 1d
python3 tests/release/timestamp_server.py "$keys/time-stamps" &
timestamp_server_pid=$!
for _ in $(seq 100); do [ -f "$keys/time-stamps/port" ] && break; sleep 0.1; done
timestamp_url="http://127.0.0.1:$(cat "$keys/time-stamps/port")"
signing=(WAYFOLD_SIGNING_CERT="$keys/cert.pem" WAYFOLD_SIGNING_KEY="$keys/key.pem" WAYFOLD_GPG_KEY=test@wayfold.invalid)
release "$first" "${signing[@]}" WAYFOLD_TIMESTAMP_URL="$timestamp_url"
! grep -q "without a time-stamp" "$work/release.log" || { echo "a time-stamped release says it has none"; exit 1; }
[ "$(wc -l <"$keys/time-stamps/requests.log")" -eq 4 ] || { echo "time-stamps given: $(cat "$keys/time-stamps/requests.log")"; exit 1; }
kill "$timestamp_server_pid"
timestamp_server_pid=""
(cd "$dist" && sha256sum --quiet -c SHA256SUMS)
# As a stranger checks: the shipped key alone, in an empty keyring, against the notes' fingerprint.
stranger="$work/stranger-gnupg"
mkdir -m 700 "$stranger"
gpg --homedir "$stranger" --batch --quiet --import "$dist/wayfold-signing-key.asc" 2>/dev/null
shipped="$(gpg --homedir "$stranger" --batch --with-colons --fingerprint | awk -F: '$1 == "fpr" { print $10; exit }')"
stated="$(sed -n '/whose fingerprint is:/,/^Compare/p' "$dist/wayfold-$version-release-notes.md" | grep -E '^ +[0-9A-F]{4}( [0-9A-F]{4})+$' | tr -d ' ')"
[ -n "$shipped" ] && [ "$shipped" = "$stated" ] && [ "$shipped" = "$(gpg --batch --with-colons --fingerprint test@wayfold.invalid | awk -F: '$1 == "fpr" { print $10; exit }')" ] ||
  { echo "the shipped key $shipped, the notes' fingerprint $stated"; exit 1; }
gpg --homedir "$stranger" --batch --quiet --verify "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS" 2>/dev/null ||
  { echo "SHA256SUMS.asc does not verify with the shipped key"; exit 1; }
sed 's/^./0/' "$dist/SHA256SUMS" >"$work/SHA256SUMS"
if gpg --homedir "$stranger" --batch --verify "$dist/SHA256SUMS.asc" "$work/SHA256SUMS" 2>/dev/null; then
  echo "gpg verifies a changed SHA256SUMS"; exit 1
fi
echo "ok: wayfold-signing-key.asc is the key of the notes' fingerprint, and SHA256SUMS.asc verifies with it alone"
rm -rf "$work/release-zip"
unzip -q "$dist/wayfold-$version-windows-x64.zip" -d "$work/release-zip"
for file in "$release_programs/wayfold.exe" "$release_programs/wayfold-convert.exe" \
            "$release_programs/wayfold-convert-completion.ps1" "$dist/wayfold-$version-windows-x64.msi"; do
  osslsigncode verify -CAfile "$keys/cert.pem" -TSA-CAfile "$keys/time-stamps/tsa.pem" -in "$file" >"$work/verify.log" 2>&1 &&
    grep -q '^Timestamp Server Signature verification: ok$' "$work/verify.log" ||
    { cat "$work/verify.log"; echo "${file##*/}: its signature or time-stamp does not verify"; exit 1; }
done
cp "$release_programs/wayfold-convert.exe" "$work/changed.exe"
printf 'x' | dd of="$work/changed.exe" bs=1 seek=1024 conv=notrunc 2>/dev/null
if osslsigncode verify -CAfile "$keys/cert.pem" -TSA-CAfile "$keys/time-stamps/tsa.pem" -in "$work/changed.exe" >/dev/null 2>&1; then
  echo "osslsigncode verifies a changed wayfold-convert.exe"; exit 1
fi
# A rebuild compares as README.md says: the programs without their signatures, the rest as they are.
unzip -q "$unsigned_dist/wayfold-$version-windows-x64.zip" -d "$work/unsigned-zip"
for program in wayfold.exe wayfold-convert.exe wayfold-convert-completion.ps1; do
  osslsigncode remove-signature -in "$release_programs/$program" -out "$work/$program" >/dev/null
  cmp "$work/$program" "$work/unsigned-zip/wayfold-$version-windows-x64/$program" ||
    { echo "$program without its signature is not the unsigned build's"; exit 1; }
done
for name in "wayfold-$version.tar.gz" "wayfold-convert_$version-1_$architecture.deb" "wayfold_$version-1.dsc" \
            "wayfold_$version-1.debian.tar.xz" "wayfold_$version.orig.tar.gz" "wayfold_$version-1_$architecture.buildinfo" \
            "wayfold-convert_$version-1_arm64.deb" "wayfold_$version-1_arm64.buildinfo" \
            "wayfold-convert-$version-linux-x86_64.tar.gz" "wayfold-convert-$version-linux-aarch64.tar.gz"; do
  cmp "$dist/$name" "$unsigned_dist/$name" || { echo "$name of the signed release is not the unsigned build's"; exit 1; }
done
echo "ok: the programs, the PowerShell completion and the installer verify with their time-stamps (a changed file does not); without their signatures they are the unsigned build's, and so are the Debian files and the Linux archives"

echo "--- a commit after the tag, signed without a time-stamp"
in_clone "$second" commit -q --allow-empty -m "A commit after the release"
release "$second" "${signing[@]}"
grep -q "^note: signing without a time-stamp" "$work/release.log" ||
  { echo "a release signed without a time-stamp does not say so"; exit 1; }
snapshot_dist="$second/dist"
snapshot="$(sed -n 's/^# wayfold //p' "$snapshot_dist"/*-release-notes.md)"
[[ "$snapshot" == "$version+snapshot."*".g$(git -C "$second" rev-parse --short=12 HEAD)" ]] ||
  { echo "the snapshot's version: $snapshot"; exit 1; }
dpkg --compare-versions "$snapshot-1" gt "$version-1" || { echo "$snapshot-1 does not sort above $version-1"; exit 1; }
for file in "$snapshot_dist"/*; do
  case "${file##*/}" in
    SHA256SUMS | SHA256SUMS.asc | wayfold-signing-key.asc | *"$snapshot"*) ;;
    *) echo "a snapshot file without the snapshot's version: ${file##*/}"; exit 1 ;;
  esac
done
snapshot_deb="$snapshot_dist/wayfold-convert_$snapshot-1_$architecture.deb"
[ "$(dpkg-deb -f "$snapshot_deb" Version)" = "$snapshot-1" ]
dpkg-deb -x "$snapshot_deb" "$work/snapshot-root"
[ "$("$work/snapshot-root/usr/bin/wayfold-convert" --version)" = "wayfold-convert $snapshot" ]
tar -xzf "$snapshot_dist/wayfold-convert-$snapshot-linux-x86_64.tar.gz" -C "$work"
[ "$("$work/wayfold-convert-$snapshot-linux-x86_64/wayfold-convert" --version)" = "wayfold-convert $snapshot" ]
unzip -q "$snapshot_dist/wayfold-$snapshot-windows-x64.zip" -d "$work/snapshot-zip"
snapshot_programs="$work/snapshot-zip/wayfold-$snapshot-windows-x64"
wrestool -x --raw -t 16 "$snapshot_programs/wayfold-convert.exe" | iconv -f UTF-16LE -t UTF-8 | grep -aq "$snapshot" ||
  { echo "wayfold-convert.exe's version record does not name $snapshot"; exit 1; }
msiinfo suminfo "$snapshot_dist/wayfold-$snapshot-windows-x64.msi" | grep -qx "Subject: wayfold $snapshot"
# The numbers: the fourth of each program's version record and of the installer's version is
# the snapshot's day, never the release's 0.
numbers() {  # a program's file and product version, as "1.2.3.4 1.2.3.4"
  wrestool -x --raw -t 16 "$1" | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
at = data.index(struct.pack("<I", 0xFEEF04BD))
fms, fls, pms, pls = struct.unpack_from("<IIII", data, at + 8)
print(*(f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}" for ms, ls in ((fms, fls), (pms, pls))))'
}
day="$(( ($(date -u -d "$(sed -n 's/.*snapshot\.\([0-9]\{8\}\)\..*/\1/p' <<<"$snapshot")" +%s) - $(date -u -d 1999-12-31 +%s)) / 86400 ))"
for program in wayfold.exe wayfold-convert.exe; do
  [ "$(numbers "$snapshot_programs/$program")" = "$version.$day $version.$day" ] &&
    [ "$(numbers "$release_programs/$program")" = "$version.0 $version.0" ] ||
    { echo "$program's numbers: the snapshot's $(numbers "$snapshot_programs/$program"), the release's $(numbers "$release_programs/$program")"; exit 1; }
done
msi_version() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductVersion" { print $2 }'; }
[ "$(msi_version "$snapshot_dist/wayfold-$snapshot-windows-x64.msi")" = "$version.$day" ] &&
  [ "$(msi_version "$dist/wayfold-$version-windows-x64.msi")" = "$version" ] ||
  { echo "the installers' versions: $(msi_version "$snapshot_dist/wayfold-$snapshot-windows-x64.msi"), $(msi_version "$dist/wayfold-$version-windows-x64.msi")"; exit 1; }
echo "ok: $snapshot above $version-1 for dpkg, in every file name, the package version, --version of the .deb and the static archive, the version records (numbers $version.$day), the installer"

(cd "$snapshot_dist" && sha256sum --quiet -c SHA256SUMS)
gpg --batch --quiet --verify "$snapshot_dist/SHA256SUMS.asc" "$snapshot_dist/SHA256SUMS" 2>/dev/null
for file in "$snapshot_programs/wayfold.exe" "$snapshot_programs/wayfold-convert.exe" \
            "$snapshot_dist/wayfold-$snapshot-windows-x64.msi"; do
  osslsigncode verify -CAfile "$keys/cert.pem" -in "$file" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; echo "${file##*/}: its signature does not verify"; exit 1; }
done
echo "ok: the snapshot's programs and installer verify with osslsigncode, SHA256SUMS with gpg"
"$schema_python" tests/release/manifests_test.py "$snapshot_dist" "$snapshot"

"$root/usr/bin/wayfold-convert" -o "$work/expected.csv" examples/waypoints.gpx >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target wayfold_convert_installed >/dev/null
bash scripts/wine-session.sh bash tests/release/windows_packages_test.sh \
  "$dist" "$snapshot_dist" "$work/expected.csv" build/windows/tests/e2e/wayfold_convert_installed.exe
