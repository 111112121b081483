# The benchmark script on tiny inputs, without the peers, so that it cannot rot unnoticed.
# It checks that every program runs and the table comes out (with the floor of the per-row
# writes, and the chart where gnuplot is installed); it asserts no timing.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build --preset native -j"$(nproc)" --target wayfold-convert memchr_scan >/dev/null
WAYFOLD_BUILD_DIR=build/native WAYFOLD_BENCH_DIR="$work/bench" \
  bash bench/run.sh --small --no-peers --chart "$work/chart.svg" >"$work/table.txt"
cat "$work/table.txt"
bash bench/check_table.sh "$work/table.txt" "$work/chart.svg"
