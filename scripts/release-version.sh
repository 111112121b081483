#!/usr/bin/env bash
# Which version scripts/release.sh builds from the checked-out commit, printed as shell
# assignments: kind (release or snapshot), version (what the programs, the Windows files and
# the source archive show) and debian_version (the upstream part of the package version).
#
#   The commit tagged vX.Y.Z, X.Y.Z being the project version (CMakeLists.txt): the release
#   X.Y.Z. Any other commit: a snapshot, named by its commit's date and hash, that sorts
#     - below the release while vX.Y.Z does not exist yet (the version was raised, the tag
#       is still to come): X.Y.Z-snapshot.DATE.gHASH, a SemVer pre-release, and
#       X.Y.Z~snapshot.DATE.gHASH for dpkg;
#     - above it once vX.Y.Z exists (a commit after the release): X.Y.Z+snapshot.DATE.gHASH.
#   A commit tagged with another version is refused (exit status 2).
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "release.sh: $*" >&2; exit 2; }

git rev-parse --verify -q HEAD >/dev/null || fail "not a git checkout: a release is built from its tag"
project_version="$(sed -n 's/^project(wayfold VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)"
[ -n "$project_version" ] || fail "CMakeLists.txt names no project version"
tags="$(git tag --points-at HEAD --list 'v[0-9]*')"
if grep -qxF "v$project_version" <<<"$tags"; then
  echo "kind=release version=$project_version debian_version=$project_version"
  exit 0
fi
[ -z "$tags" ] ||
  fail "this commit is tagged $(echo $tags), but the project version is $project_version: a release's tag is v$project_version"
suffix="snapshot.$(date -u -d "@$(git log -1 --format=%ct HEAD)" +%Y%m%d).g$(git rev-parse --short=12 HEAD)"
if git rev-parse -q --verify "refs/tags/v$project_version" >/dev/null; then
  echo "kind=snapshot version=$project_version+$suffix debian_version=$project_version+$suffix"
else
  echo "kind=snapshot version=$project_version-$suffix debian_version=$project_version~$suffix"
fi
