#!/usr/bin/env bash
# Builds what users download, from one commit of this checkout, into dist/:
#
#   wayfold-VERSION-windows-x64.zip        the portable Windows programs, guide, license,
#                                          third-party notices, PowerShell completion, example
#   wayfold-VERSION-windows-x64.msi        the Windows installer (wixl)
#   wayfold-convert_DEBVERSION-1_ARCH.deb  the command-line converter for Debian and Ubuntu, for
#                                          this machine's architecture (amd64) and for arm64
#   wayfold-convert-VERSION-linux-PROCESSOR.tar.gz
#                                          the converter linked statically, for any Linux on
#                                          x86_64 and on aarch64, with its manual page, the
#                                          README, the license and the third-party notices
#   wayfold_DEBVERSION-1.dsc, wayfold_DEBVERSION-1.debian.tar.xz, wayfold_DEBVERSION.orig.tar.gz
#                                          the Debian source package the .debs are built from
#   wayfold_DEBVERSION-1_ARCH.buildinfo    the environment each .deb was built in, for rebuilds
#   wayfold-VERSION.tar.gz                 the source of the commit (the orig.tar.gz is it
#                                          without debian/)
#   wayfold-VERSION.spdx.json              the SBOM: what each program links, by package
#   wayfold-VERSION.winget.yaml, wayfold-VERSION.scoop.json
#                                          manifests for winget and Scoop
#   wayfold-VERSION-release-notes.md       the version's section of CHANGELOG.md, how to check
#                                          the files and the SOURCE_DATE_EPOCH of the build
#   SHA256SUMS (and SHA256SUMS.asc)        the checksums of all of them (and their signature,
#   (wayfold-signing-key.asc)              with the public key that made it)
#
# A release is built from the commit tagged vX.Y.Z, where X.Y.Z is the project version
# (CMakeLists.txt); VERSION is then X.Y.Z. Any other commit gives a snapshot, whose VERSION
# names its commit in the file names, --version, the version records, the installer and the
# package version, so that it never passes for the release, and sorts below the release
# before its tag and above it after (scripts/release-version.sh). DEBVERSION is VERSION in
# dpkg's spelling. A commit tagged with another version, or uncommitted changes, are refused.
#
# A release is signed: without the keys below it stops, unless WAYFOLD_UNSIGNED=1 asks for an
# unsigned one (a local build, a CI build, a rebuild to compare). Snapshots are signed when the
# keys are given.
#   WAYFOLD_SIGNING_CERT, WAYFOLD_SIGNING_KEY  a PEM certificate chain and its PEM private key:
#       both programs and the installer get an Authenticode signature (osslsigncode);
#   WAYFOLD_SIGNING_PASSWORD_FILE              the key's passphrase, if it has one;
#   WAYFOLD_TIMESTAMP_URL                      an RFC 3161 time-stamp server, so that the
#       signatures stay valid after the certificate expires (without it the log says so);
#   WAYFOLD_GPG_KEY                            a key in the caller's GnuPG keyring: SHA256SUMS.asc
#       is its detached signature of SHA256SUMS; its public key goes into dist/ and its
#       fingerprint into the release notes.
#
# Unsigned, the files are reproducible: the same commit gives the same bytes in any folder
# and at any time. Every time stamp is SOURCE_DATE_EPOCH (default: the time of the commit),
# the programs carry no build time or path, archive entries are sorted with fixed owners and
# modes. The Windows programs are built in build/release-windows (preset release-windows), the
# static Linux ones in build/release-linux-x86_64 and build/release-linux-aarch64, the .debs by
# dpkg-buildpackage from the source package (arm64: -a arm64); build/release-staging holds the
# files on their way to dist/. A signed release is compared with an unsigned rebuild after
# `osslsigncode remove-signature` of its programs (README.md, "Checking a download").
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "release.sh: $*" >&2; exit 2; }

# --- which version: the release of the tag, or a snapshot
version_facts="$(bash scripts/release-version.sh)"  # kind=... version=... debian_version=...
eval "$version_facts"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  fail "the working tree has uncommitted changes: commit them (or stash them) first, a release or snapshot is built from one commit"
project_version="$(sed -n 's/^project(wayfold VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)"
commit="$(git rev-parse HEAD)"
commit_time="$(git log -1 --format=%ct "$commit")"

export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$commit_time}"
export TZ=UTC LC_ALL=C.UTF-8  # zip and cabinet files store local times; sort and date in one locale
umask 022
jobs="$(nproc)"

signing=""
if [ -n "${WAYFOLD_SIGNING_CERT:-}${WAYFOLD_SIGNING_KEY:-}" ]; then
  [ -r "${WAYFOLD_SIGNING_CERT:-}" ] && [ -r "${WAYFOLD_SIGNING_KEY:-}" ] ||
    fail "WAYFOLD_SIGNING_CERT and WAYFOLD_SIGNING_KEY must both name readable PEM files"
  signing=authenticode
fi
gpg_fingerprint=""
if [ -n "${WAYFOLD_GPG_KEY:-}" ]; then
  gpg --batch --list-secret-keys "$WAYFOLD_GPG_KEY" >/dev/null 2>&1 ||
    fail "WAYFOLD_GPG_KEY: no secret key \"$WAYFOLD_GPG_KEY\" in the GnuPG keyring"
  gpg_fingerprint="$(gpg --batch --with-colons --fingerprint "$WAYFOLD_GPG_KEY" | awk -F: '$1 == "fpr" { print $10; exit }')"
fi
if [ "$kind" = release ] && [ "${WAYFOLD_UNSIGNED:-}" != 1 ]; then
  missing=()
  [ -n "$signing" ] || missing+=("WAYFOLD_SIGNING_CERT and WAYFOLD_SIGNING_KEY (Authenticode)")
  [ -n "$gpg_fingerprint" ] || missing+=("WAYFOLD_GPG_KEY (the signature of SHA256SUMS)")
  [ ${#missing[@]} -eq 0 ] ||
    fail "the release $version would be unsigned: set $(printf '%s, ' "${missing[@]}" | sed 's/, $//'), or WAYFOLD_UNSIGNED=1 for an unsigned build (a local or CI build, a rebuild to compare)"
fi
if [ -n "$signing" ] && [ -z "${WAYFOLD_TIMESTAMP_URL:-}" ]; then
  echo "note: signing without a time-stamp (WAYFOLD_TIMESTAMP_URL is not set): the Authenticode signatures stop verifying when the certificate expires"
fi

echo "--- building the $kind $version (commit $commit, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
cmake --preset release-windows -DWAYFOLD_VERSION="$version" >/dev/null
cmake --build --preset release-windows -j"$jobs" >/dev/null
# shellcheck source=packaging/release.env.in
source build/release-windows/packaging/release.env
[ "$WAYFOLD_VERSION" = "$version" ] || fail "the build's version is $WAYFOLD_VERSION, not $version"
generated=build/release-windows/packaging

staging="$PWD/build/release-staging"
dist="$PWD/dist"
rm -rf "$staging" "$dist"
mkdir -p "$staging" "$dist"

with_crlf() { sed 's/\r*$/\r/' "$1"; }  # a text file with CR LF line ends, for Windows users
fix_times() { find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }
sign_authenticode() {  # file: signs it in place
  local -a options=(-h sha256 -n wayfold -i "$WAYFOLD_HOMEPAGE_URL"
                    -certs "$WAYFOLD_SIGNING_CERT" -key "$WAYFOLD_SIGNING_KEY")
  [ -z "${WAYFOLD_SIGNING_PASSWORD_FILE:-}" ] || options+=(-readpass "$WAYFOLD_SIGNING_PASSWORD_FILE")
  [ -z "${WAYFOLD_TIMESTAMP_URL:-}" ] || options+=(-ts "$WAYFOLD_TIMESTAMP_URL")
  local unsigned="${1%.*}.unsigned.${1##*.}"  # osslsigncode tells a script by its extension
  mv "$1" "$unsigned"
  osslsigncode sign "${options[@]}" -in "$unsigned" -out "$1" >"$staging/sign.log" 2>&1 ||
    { cat "$staging/sign.log" >&2; fail "could not sign ${1##*/}"; }
  rm "$unsigned"
}

# --- the source of the commit
source_name="wayfold-$version"
echo "--- $source_name.tar.gz"
# git archive writes the commit's time for every entry and fixed owners and modes.
git archive --format=tar --prefix="$source_name/" "$commit" | gzip -9n >"$dist/$source_name.tar.gz"

# --- Debian: the source package of the source archive, and the .deb built from it by
# Debian's own tools with Debian's build flags (debian/rules). First: its build also makes
# the PowerShell completion for the Windows packages (the cross build cannot run the program
# that makes it).
echo "--- the Debian source package and wayfold-convert's .deb"
# The upstream part (orig.tar.gz) is the source without debian/, which comes in the
# debian.tar.xz.
debian_work="$staging/debian"
debian_source="$debian_work/wayfold-$debian_version"
mkdir "$debian_work"
git archive --format=tar --prefix="wayfold-$debian_version/" "$commit" -- . ':(exclude)debian' |
  gzip -9n >"$debian_work/wayfold_$debian_version.orig.tar.gz"
tar -xzf "$debian_work/wayfold_$debian_version.orig.tar.gz" -C "$debian_work"
git archive --format=tar --prefix="wayfold-$debian_version/" "$commit" -- debian | tar -x -C "$debian_work"
if [ "$kind" = snapshot ]; then
  # The package version names the snapshot too, and sorts as the snapshot does.
  changelog="$debian_source/debian/changelog"
  {
    printf 'wayfold (%s-1) UNRELEASED; urgency=medium\n\n' "$debian_version"
    printf '  * Snapshot of commit %s, not a release.\n\n' "$commit"
    printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l "$changelog" -S Maintainer)" "$(date -R -d "@$SOURCE_DATE_EPOCH")"
    cat "$changelog"
  } >"$changelog.new"
  mv "$changelog.new" "$changelog"
fi
# dpkg-genbuildinfo writes the clock's time as Build-Date: its own command again, under faketime
# at SOURCE_DATE_EPOCH like every other time of the release, in the environment that
# dpkg-buildpackage gave it (its DEB_BUILD_OPTIONS; for a cross build, also its profiles and
# the architecture built for).
genbuildinfo_again() {  # source folder, log of dpkg-buildpackage, then NAME=VALUE...
  local command
  command="$(sed -n 's/^ \(dpkg-genbuildinfo .*\)$/\1/p' "$2")"
  [ -n "$command" ] || fail "dpkg-buildpackage ran no dpkg-genbuildinfo"
  # shellcheck disable=SC2086  # its words, as dpkg-buildpackage logged them
  (cd "$1" && env "${@:3}" faketime -f "$(date -d "@$SOURCE_DATE_EPOCH" '+@%Y-%m-%d %H:%M:%S')" $command) >>"$2" 2>&1 ||
    { cat "$2" >&2; fail "dpkg-genbuildinfo failed"; }
}
(cd "$debian_source" && dpkg-buildpackage -us -uc -j"$jobs") >"$staging/dpkg-buildpackage.log" 2>&1 ||
  { cat "$staging/dpkg-buildpackage.log" >&2; fail "dpkg-buildpackage failed"; }
genbuildinfo_again "$debian_source" "$staging/dpkg-buildpackage.log" DEB_BUILD_OPTIONS="parallel=$jobs"
architecture="$(dpkg --print-architecture)"
deb_name="wayfold-convert_${debian_version}-1_$architecture.deb"
buildinfo_name="wayfold_${debian_version}-1_$architecture.buildinfo"
cp "$debian_work/wayfold_$debian_version.orig.tar.gz" "$debian_work/wayfold_$debian_version-1.dsc" \
   "$debian_work/wayfold_$debian_version-1.debian.tar.xz" "$debian_work/$deb_name" \
   "$debian_work/$buildinfo_name" "$dist/"
debian_build="$(ls -d "$debian_source"/obj-*)"

# --- the arm64 .deb, cross-built by Debian's tools from the source package just made, as anyone
# rebuilds it (dpkg-source -x). nocheck: the package runs no tests (debian/rules), and says so
# to debhelper, which warns about tests in a cross build.
cross_architecture=arm64
echo "--- wayfold-convert's $cross_architecture .deb"
cross_work="$debian_work/$cross_architecture"
cross_source="$cross_work/wayfold-$debian_version"
cross_log="$staging/dpkg-buildpackage-$cross_architecture.log"
mkdir "$cross_work"
dpkg-source -x "$debian_work/wayfold_$debian_version-1.dsc" "$cross_source" >"$cross_log" 2>&1 ||
  { cat "$cross_log" >&2; fail "dpkg-source -x failed"; }
(cd "$cross_source" &&
  DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -j"$jobs" -a "$cross_architecture" -Pcross,nocheck -B) >>"$cross_log" 2>&1 ||
  { cat "$cross_log" >&2; fail "dpkg-buildpackage -a $cross_architecture failed"; }
genbuildinfo_again "$cross_source" "$cross_log" DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
  DEB_BUILD_PROFILES="cross nocheck" DEB_HOST_ARCH="$cross_architecture"
cross_deb_name="wayfold-convert_${debian_version}-1_$cross_architecture.deb"
cross_buildinfo_name="wayfold_${debian_version}-1_$cross_architecture.buildinfo"
cp "$cross_work/$cross_deb_name" "$cross_work/$cross_buildinfo_name" "$dist/"

# --- wayfold-convert linked statically, for any Linux on x86_64 and on 64-bit ARM: the program
# (presets release-linux-*: hardened, stripped, with a link map for the SBOM), its manual page
# from the Debian package's build, the README, the license and the notices of what it carries
# (glibc, libgcc, libstdc++).
static_names=()
static_sbom=()  # each archive and its link maps, for the SBOM
for processor in x86_64 aarch64; do
  preset="release-linux-$processor"
  static_name="wayfold-convert-$version-linux-$processor"
  static_names+=("$static_name")
  static_sbom+=(--linux-static "$dist/$static_name.tar.gz" "build/$preset/link-maps")
  echo "--- $static_name.tar.gz"
  cmake --preset "$preset" -DWAYFOLD_VERSION="$version" >/dev/null
  cmake --build --preset "$preset" -j"$jobs" --target wayfold-convert >/dev/null
  static="$staging/$static_name"
  mkdir "$static"
  cp "build/$preset/cli/wayfold-convert" "$debian_build/packaging/wayfold-convert.1" README.md LICENSE \
     packaging/THIRD-PARTY-NOTICES.txt "$static/"
  chmod 0644 "$static"/*
  chmod 0755 "$static/wayfold-convert"
  # Sorted entries with fixed owners and times: only the names, modes and bytes.
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --format=gnu \
    -C "$staging" -cf - "$static_name" | gzip -9n >"$dist/$static_name.tar.gz"
done

# --- Windows: whatever the Windows build installs, with the guide, the license, the notices
# of what is linked into the programs, the PowerShell completion and the example.
portable_name="wayfold-$version-windows-x64"
portable="$staging/$portable_name"
# Stripped by the linker (the preset's -s): strip would write a time stamp into the PE header.
cmake --install build/release-windows --prefix "$staging/windows-install" >/dev/null
if [ -n "$signing" ]; then
  for program in "$staging"/windows-install/bin/*.exe; do sign_authenticode "$program"; done
fi
mkdir "$portable"
cp "$staging"/windows-install/bin/*.exe "$portable/"
with_crlf "$generated/README.txt" >"$portable/README.txt"
with_crlf LICENSE >"$portable/LICENSE.txt"
with_crlf packaging/THIRD-PARTY-NOTICES.txt >"$portable/THIRD-PARTY-NOTICES.txt"
cp "$debian_build/packaging/wayfold-convert-completion.ps1" "$portable/"  # CR LF already
# Signed too, so that PowerShell runs it under the RemoteSigned and AllSigned policies.
[ -z "$signing" ] || sign_authenticode "$portable/wayfold-convert-completion.ps1"
with_crlf examples/waypoints.gpx >"$portable/waypoints.gpx"
chmod 0644 "$portable"/*
fix_times "$portable"

echo "--- $portable_name.zip"
# Sorted entries, no extra fields (owners, Unix times): only the names, modes, DOS times, bytes.
(cd "$staging" && find "$portable_name" -type f | sort | zip -q -X -D -9 "$dist/$portable_name.zip" -@)

echo "--- $portable_name.msi"
# wixl ignores SOURCE_DATE_EPOCH and writes the clock's time and a random package code: it
# runs under faketime at SOURCE_DATE_EPOCH, and msibuild then adds what wixl cannot write
# (packaging/windows/after-wixl.sql) and sets a package code derived from the package's
# contents (a different package gets a different code).
installer="$staging/msi"
mkdir "$installer"
cp "$portable"/{wayfold.exe,wayfold-convert.exe,README.txt,LICENSE.txt,THIRD-PARTY-NOTICES.txt,wayfold-convert-completion.ps1} "$installer/"
cp resources/icons/frame.ico "$installer/wayfold.ico"
cp "$generated/wayfold.wxs" "$installer/"
fix_times "$installer"
fake_time="$(date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')"
package_code="$(cd "$installer" && sha256sum -- * | python3 -c '
import sys, uuid
print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.stdin.read())).upper())' "$WAYFOLD_MSI_UPGRADE_CODE")"
(cd "$installer" && faketime -f "$fake_time" wixl -a x64 -o wayfold.msi wayfold.wxs)
grep -v -e '^--' -e '^$' "$generated/after-wixl.sql" | while IFS= read -r statement; do
  faketime -f "$fake_time" msibuild "$installer/wayfold.msi" -q "$statement" ||
    fail "msibuild could not run: $statement"
done
faketime -f "$fake_time" msibuild "$installer/wayfold.msi" \
  -s "wayfold $version" "$WAYFOLD_AUTHORS" "x64;1033" "{$package_code}"
[ -z "$signing" ] || sign_authenticode "$installer/wayfold.msi"
cp "$installer/wayfold.msi" "$dist/$portable_name.msi"

# --- the SBOM: the parts each program links, from the link maps of the statically linked
# programs and the Debian packages' dependencies
sbom_name="wayfold-$version.spdx.json"
echo "--- $sbom_name"
python3 scripts/sbom.py --version "$version" --commit "$commit" --created "$SOURCE_DATE_EPOCH" \
  --namespace "$WAYFOLD_RELEASES_URL/v$version/$sbom_name" \
  --windows-maps build/release-windows/link-maps --deb "$dist/$deb_name" --deb "$dist/$cross_deb_name" \
  "${static_sbom[@]}" \
  --zip "$dist/$portable_name.zip" --msi "$dist/$portable_name.msi" >"$dist/$sbom_name"

# --- the manifests for winget and Scoop: the installer and the zip by their addresses and
# SHA-256, for a package manager's repository (checked against packaging/schemas/)
zip_url="$WAYFOLD_RELEASES_URL/v$version/$portable_name.zip"
msi_url="$WAYFOLD_RELEASES_URL/v$version/$portable_name.msi"
zip_sha256="$(sha256sum <"$dist/$portable_name.zip" | cut -d' ' -f1)"
msi_sha256="$(sha256sum <"$dist/$portable_name.msi" | cut -d' ' -f1)"
echo "--- wayfold-$version.winget.yaml, wayfold-$version.scoop.json"
cat >"$dist/wayfold-$version.winget.yaml" <<WINGET
# winget manifest of wayfold $version (one file): winget install --manifest FILE
PackageIdentifier: wayfold.wayfold
PackageVersion: '$version'
PackageLocale: en-US
Publisher: $WAYFOLD_AUTHORS
PublisherUrl: $WAYFOLD_HOMEPAGE_URL
PackageName: wayfold
PackageUrl: $WAYFOLD_HOMEPAGE_URL
License: MIT
Copyright: $WAYFOLD_COPYRIGHT
ShortDescription: $WAYFOLD_DESCRIPTION
ReleaseNotesUrl: $WAYFOLD_RELEASES_URL/v$version/
Commands:
- wayfold-convert
FileExtensions:
- gpx
Installers:
- Architecture: x64
  InstallerType: msi
  Scope: machine
  InstallerUrl: $msi_url
  InstallerSha256: ${msi_sha256^^}
  ProductCode: '{$WAYFOLD_MSI_PRODUCT_CODE}'
  UpgradeBehavior: install
ManifestType: singleton
ManifestVersion: 1.6.0
WINGET
python3 - "$version" "$WAYFOLD_DESCRIPTION" "$WAYFOLD_HOMEPAGE_URL" "$zip_url" "$zip_sha256" "$portable_name" \
  >"$dist/wayfold-$version.scoop.json" <<'SCOOP'
import json, sys
version, description, homepage, url, sha256, folder = sys.argv[1:]
json.dump({"version": version, "description": description, "homepage": homepage, "license": "MIT",
           "architecture": {"64bit": {"url": url, "hash": sha256, "extract_dir": folder}},
           "bin": "wayfold-convert.exe", "shortcuts": [["wayfold.exe", "wayfold"]]}, sys.stdout, indent=4)
print()
SCOOP

# --- the public key of the signature of SHA256SUMS
key_name="wayfold-signing-key.asc"
if [ -n "$gpg_fingerprint" ]; then
  gpg --batch --armor --export-options export-minimal --export "$gpg_fingerprint" >"$dist/$key_name"
fi

# --- the release notes: the version's section of CHANGELOG.md (a snapshot: the unreleased one)
notes_name="wayfold-$version-release-notes.md"
echo "--- $notes_name"
section() {  # the body of the section "## [NAME]" of CHANGELOG.md
  awk -v heading="## [$1]" '
    index($0, "## [") == 1 { inside = index($0, heading) == 1; next }
    /^\[[^]]*\]: / { next }
    inside' CHANGELOG.md | sed -e '/./,$!d' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}'
}
{
  if [ "$kind" = release ]; then
    release_date="$(sed -n "s/^## \[$project_version\] - \([0-9-]*\).*/\1/p" CHANGELOG.md)"
    printf '# wayfold %s\n\nReleased %s, from the tag v%s (commit %s).\n' "$version" "$release_date" "$version" "$commit"
    printf 'The files, SHA256SUMS and its signature: %s/v%s/\n\n' "$WAYFOLD_RELEASES_URL" "$version"
    section "$project_version"
  else
    printf '# wayfold %s\n\nA snapshot of commit %s, not a release.\n' "$version" "$commit"
    printf 'The releases: %s/\n\n## Changes since the last release\n\n' "$WAYFOLD_RELEASES_URL"
    changes="$(section Unreleased)"
    echo "${changes:-None listed in CHANGELOG.md yet.}"
  fi
  printf '\n## The files\n\n'
  printf -- '- %s.msi, %s.zip: wayfold for Windows (x64), the installer and the portable programs\n' "$portable_name" "$portable_name"
  printf -- '- %s, %s: wayfold-convert for Debian and Ubuntu\n' "$deb_name" "$cross_deb_name"
  printf -- '- %s.tar.gz, %s.tar.gz: wayfold-convert for any Linux, linked statically\n' "${static_names[@]}"
  printf -- '- %s.tar.gz: the source; wayfold_%s-1.dsc with its two archives: the Debian source package\n' "$source_name" "$debian_version"
  printf -- '- %s: the SBOM; wayfold-%s.winget.yaml, wayfold-%s.scoop.json: manifests for winget and Scoop\n' "$sbom_name" "$version" "$version"
  printf '\n## Checking the files\n\n'
  if [ -n "$gpg_fingerprint" ]; then
    printf 'SHA256SUMS.asc is the OpenPGP signature of SHA256SUMS by the key in %s,\n' "$key_name"
    printf 'whose fingerprint is:\n\n    %s\n\n' "$(sed 's/..../& /g; s/ $//' <<<"$gpg_fingerprint")"
    printf 'Compare it with the fingerprint on %s before you trust the key.\n' "$WAYFOLD_HOMEPAGE_URL"
  else
    printf 'These files are not signed: check them against SHA256SUMS only.\n'
  fi
  printf '\n## Rebuilding them\n\n'
  printf 'Built with SOURCE_DATE_EPOCH=%s (%s), the time of the commit.\n' "$SOURCE_DATE_EPOCH" "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')"
  printf '%s and %s list the packages the .debs were built with.\n' "$buildinfo_name" "$cross_buildinfo_name"
  printf 'README.md ("Checking a download") says how to rebuild and compare.\n'
} >"$dist/$notes_name"

# --- the checksums, and their signature
(cd "$dist" && LC_ALL=C ls | xargs sha256sum -- >"$staging/SHA256SUMS" && mv "$staging/SHA256SUMS" .)
if [ -n "$gpg_fingerprint" ]; then
  gpg --batch --yes --local-user "$gpg_fingerprint" --armor --detach-sign \
    --output "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS"
fi
echo "--- dist/ ($kind $version${signing:+, signed}${gpg_fingerprint:+, SHA256SUMS.asc by $gpg_fingerprint})"
cat "$dist/SHA256SUMS"
