# wayfold-convert built for 64-bit ARM Linux, where the plain byte kernels run, and run
# under qemu-user against the native build forced to the plain kernel: the same CSV bytes,
# output, report lines and exit status for generated inputs with long stretches and for the
# real-world corpus beside the project (tests/arm64/).
set -euo pipefail
cmake --preset arm64 >/dev/null
cmake --build --preset arm64 -j"$(nproc)" --target wayfold-convert
cmake --preset native >/dev/null
cmake --build --preset native -j"$(nproc)" --target wayfold-convert
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
arm64="qemu-aarch64 $(printf %q "$PWD/build/arm64/cli/wayfold-convert")"
native_plain="WAYFOLD_KERNEL=plain $(printf %q "$PWD/build/native/cli/wayfold-convert")"

# The arm64 program has no other kernel: asked for one, it stops with 77 (kernel_environment.h).
status=0
WAYFOLD_KERNEL=sse2 $arm64 -o - examples/waypoints.gpx >/dev/null 2>&1 || status=$?
[ "$status" -eq 77 ] || { echo "the arm64 program ran WAYFOLD_KERNEL=sse2 (status $status)"; exit 1; }

python3 tests/arm64/generate_inputs.py "$work/generated"
folders=("$work/generated")
[ -d ../shared/corpus/gpx ] && folders+=(../shared/corpus/gpx)
bash tests/arm64/same_results.sh "$native_plain" "$arm64" "${folders[@]}"
