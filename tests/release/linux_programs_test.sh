#!/usr/bin/env bash
# linux_programs_test.sh DIST VERSION NATIVE_ROOT: the Linux programs of a release that are not
# the .deb of this machine, as users get them (scripts/test-stages/60-release.sh):
# - the arm64 .deb holds a 64-bit ARM program and, besides it, the same files as the native
#   .deb, unpacked in NATIVE_ROOT;
# - each static archive holds one folder with the program, its manual page (the .deb's),
#   README.md, LICENSE and THIRD-PARTY-NOTICES.txt of the release's source, under fixed owners
#   and modes; the program is for its processor and needs no program interpreter and no
#   shared library;
# - each of these programs shows the version and gives the same CSV bytes, output, report
#   lines and exit status as the native .deb's program on the example and on generated inputs
#   (tests/arm64/): the 64-bit ARM ones under qemu-user, the x86_64 one natively.
set -euo pipefail
dist="$1" version="$2" native_root="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tar -xzf "$dist/wayfold-$version.tar.gz" -C "$work"
source="$work/wayfold-$version"

arm64_root="$work/arm64-root"
dpkg-deb -x "$dist/wayfold-convert_$version-1_arm64.deb" "$arm64_root"
readelf -h "$arm64_root/usr/bin/wayfold-convert" | grep -q 'Machine: *AArch64$' ||
  { echo "the arm64 .deb's program is not for 64-bit ARM"; exit 1; }
diff -r "$native_root/usr/share" "$arm64_root/usr/share" ||
  { echo "the arm64 .deb's manual page, completions or documents are not the native .deb's"; exit 1; }
echo "ok: the arm64 .deb: a 64-bit ARM program, its other files those of the native .deb"

declare -A machine=([x86_64]="Advanced Micro Devices X86-64" [aarch64]="AArch64")
for processor in x86_64 aarch64; do
  name="wayfold-convert-$version-linux-$processor"
  listing="$(tar -tvzf "$dist/$name.tar.gz" | awk '{ print $1, $2, $6 }')"
  [ "$listing" = "drwxr-xr-x 0/0 $name/
-rw-r--r-- 0/0 $name/LICENSE
-rw-r--r-- 0/0 $name/README.md
-rw-r--r-- 0/0 $name/THIRD-PARTY-NOTICES.txt
-rwxr-xr-x 0/0 $name/wayfold-convert
-rw-r--r-- 0/0 $name/wayfold-convert.1" ] || { echo "$name.tar.gz holds:"; echo "$listing"; exit 1; }
  tar -xzf "$dist/$name.tar.gz" -C "$work"
  for text in LICENSE README.md; do cmp "$source/$text" "$work/$name/$text"; done
  cmp "$source/packaging/THIRD-PARTY-NOTICES.txt" "$work/$name/THIRD-PARTY-NOTICES.txt"
  gzip -dc "$native_root/usr/share/man/man1/wayfold-convert.1.gz" | cmp - "$work/$name/wayfold-convert.1"
  headers="$(readelf -h -l -d "$work/$name/wayfold-convert")"
  grep -q "Machine: *${machine[$processor]}$" <<<"$headers" ||
    { echo "$name's program is not for $processor"; exit 1; }
  if grep -e 'program interpreter' -e '(NEEDED)' <<<"$headers"; then
    echo "$name's program is not linked statically"; exit 1
  fi
done
echo "ok: both archives: their files, a static program for each processor, the manual page and the texts of the release"

python3 tests/arm64/generate_inputs.py "$work/generated"
# The native program on its plain byte kernels, the only ones a 64-bit ARM program has.
native="WAYFOLD_KERNEL=plain $(printf %q "$native_root/usr/bin/wayfold-convert")"
for program in "qemu-aarch64 -L /usr/aarch64-linux-gnu $(printf %q "$arm64_root/usr/bin/wayfold-convert")" \
               "qemu-aarch64 $(printf %q "$work/wayfold-convert-$version-linux-aarch64/wayfold-convert")" \
               "$(printf %q "$work/wayfold-convert-$version-linux-x86_64/wayfold-convert")"; do
  echo "--- $program"
  [ "$(eval "$program --version")" = "wayfold-convert $version" ] || { echo "$program: not version $version"; exit 1; }
  bash tests/arm64/same_results.sh "$native" "$program" "$work/generated" "$source/examples"
done
