#!/usr/bin/env bash
# Installs what building and testing wayfold needs on a Debian machine (run as root,
# or with sudo available). Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  cmake g++ make libgtest-dev libbenchmark-dev     # native build and tests
  zlib1g-dev libz-mingw-w64-dev zlib1g-dev:arm64   # gzip input: native, Windows, arm64 builds
  clang-14 libclang-rt-14-dev                      # sanitizers and fuzzing
  g++-mingw-w64-x86-64 wine wine64 xvfb x11-utils  # the Windows build, run under Wine
  g++-aarch64-linux-gnu qemu-user                  # the arm64 build, run under qemu-user
  libc6-dev:arm64 libstdc++-12-dev:arm64           # the arm64 .deb's cross build (dpkg-buildpackage -a arm64)
  icoutils imagemagick python3 time                # resource checks, screenshots, benchmarks
  fonts-wine                                       # Wine's own fonts: caption buttons and dialog font in pictures
  git wixl msitools faketime zip unzip dpkg-dev    # the release (scripts/release.sh)
  debhelper osslsigncode gnupg openssl             # its Debian build and its signatures
  lintian mandoc diffoscope-minimal                # checks of the release files
  zsh fish                                         # checks of the shell completions
  python3-jsonschema python3-yaml                  # the manifests' schema check
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# The arm64 .deb is cross-built the Debian way: with the arm64 libraries installed beside this
# machine's (multiarch), which apt offers once the architecture is added.
dpkg --print-foreign-architectures | grep -qx arm64 || $sudo dpkg --add-architecture arm64

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
