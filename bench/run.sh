#!/usr/bin/env bash
# Measures wayfold-convert against a plain memchr scan of the same file, against the floor of
# the per-row writes, and against the peers a user would pick instead (GPSBabel, GDAL's
# ogr2ogr, when installed), then prints MB/s, the ratio of each run's wall time to the scan's
# (and to wayfold's), and the peak memory (max RSS). With --wine it also measures the Windows
# programs under Wine; with --chart it draws the table as an SVG (needs gnuplot).
#
# Usage: bash bench/run.sh [--small] [--no-peers] [--keep] [--runs N] [--peer-runs N]
#                          [--wine] [--chart FILE.svg]
#   --small       tiny inputs, one run each (checks that the script works, in seconds)
#   --no-peers    leave GPSBabel and ogr2ogr out
#   --keep        keep the generated inputs for the next run (they are reused when present)
#   --runs N      runs of wayfold, the scan and the floor per workload, best wall time counts (5)
#   --peer-runs N runs of each peer per workload (1; a peer takes ~20 s on 300 MB)
#   --wine        also wayfold-convert.exe under Wine on each workload, and the conversion of W1
#                 in the window (from the Save dialog's OK to the summary), from a Windows build
#                 in build/windows (WAYFOLD_WINDOWS_BUILD_DIR), run in one scripts/wine-session.sh
#   --chart FILE  draw the ratios to the scan as an SVG chart into FILE (skipped without gnuplot)
# Environment: WAYFOLD_BENCH_DIR (inputs and outputs, default /tmp/wayfold-bench),
# WAYFOLD_BUILD_DIR (a build holding cli/wayfold-convert and bench/memchr_scan; default:
# a Release build in build/bench, configured and built here).
#
# The whole-file floor (memchr_scan FILE read CSV_BYTES OUTPUT) is what any converter that
# replaces its CSV must do: the read pass plus the CSV's bytes written in 64 KiB blocks to a
# new file, flushed to the disk and renamed over OUTPUT; wayfold's wall and CPU time against
# it are printed last.
#
# Workloads: W1 waypoint-dense (1M waypoints, ~316 MB), W2 track-dominated (~300 MB of
# track points, 300 waypoints), W3 as W2 with CR LF line ends. The floor is the scan plus one
# `write` per converted waypoint of a row of wayfold's average row length (bench/memchr_scan
# with ROWS ROW_BYTES OUTPUT): what any converter that hands each row to the file at once
# must spend; the read pass (memchr_scan FILE read: read() of 256 KiB blocks, one byte
# touched per block) is the memory limit of any one-pass reader, "x read" each run against it;
# "floor, whole file" adds what replacing the file only by a whole one costs: the
# rows written to a new file, flushed to the disk and renamed over OUTPUT at the end, as
# wayfold-convert does. Then wayfold's peak memory at 10k, 1M and 5M waypoints (the 5M input, ~1.6 GB,
# is streamed through a named pipe). Then W1 and W2 gzip-compressed against gzip's own
# decompression alone, and the peak memory on a gzip bomb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

small=0 peers=1 keep=0 runs=5 peer_runs=1 wine=0 chart=""
while [ $# -gt 0 ]; do
  case "$1" in
    --small) small=1; runs=1 ;;
    --no-peers) peers=0 ;;
    --keep) keep=1 ;;
    --runs) runs=$2; shift ;;
    --peer-runs) peer_runs=$2; shift ;;
    --wine) wine=1 ;;
    --chart) chart=$2; shift ;;
    *) echo "usage: bash bench/run.sh [--small] [--no-peers] [--keep] [--runs N] [--peer-runs N] [--wine] [--chart FILE.svg]" >&2
       exit 2 ;;
  esac
  shift
done

if [ "$small" = 1 ]; then
  w1_waypoints=2000 track_mb=2 memory_points=(100 1000 10000)
else
  w1_waypoints=1000000 track_mb=300 memory_points=(10000 1000000 5000000)
fi

work=${WAYFOLD_BENCH_DIR:-/tmp/wayfold-bench}
mkdir -p "$work"
cleanup() {
  rm -f "$work"/out-* "$work"/*.fifo.gpx "$work"/time.txt
  if [ "$keep" = 0 ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

# The programs.
if [ -n "${WAYFOLD_BUILD_DIR:-}" ]; then
  build=$WAYFOLD_BUILD_DIR
else
  build=$root/build/bench
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target wayfold-convert memchr_scan >/dev/null
fi
wayfold=$build/cli/wayfold-convert
scan=$build/bench/memchr_scan
for program in "$wayfold" "$scan"; do
  [ -x "$program" ] || { echo "run.sh: missing $program" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is needed (Debian package time)" >&2; exit 1; }
have_gpsbabel=0 have_ogr2ogr=0
if [ "$peers" = 1 ]; then
  command -v gpsbabel >/dev/null && have_gpsbabel=1
  command -v ogr2ogr >/dev/null && have_ogr2ogr=1
fi

# The inputs, each generated once (a name records its parameters, so a kept folder is reused
# only for the same sizes).
generator=$root/bench/gen_track_gpx.py
shared_generator=$root/../shared/tools/gen_gpx.py
waypoint_gpx() {  # waypoint_gpx N: writes N waypoints (about 20% track points) to stdout
  if [ -f "$shared_generator" ]; then
    python3 "$shared_generator" --waypoints "$1"
  else
    python3 "$generator" --waypoints "$1" --track-share 0.2
  fi
}
w1=$work/w1-$w1_waypoints.gpx
w2=$work/w2-${track_mb}mb.gpx
w3=$work/w3-${track_mb}mb-crlf.gpx
echo "Generating inputs in $work ..."
[ -s "$w1" ] || { waypoint_gpx "$w1_waypoints" >"$w1.part" && mv "$w1.part" "$w1"; }
[ -s "$w2" ] || { python3 "$generator" --megabytes "$track_mb" --waypoints 300 >"$w2.part" && mv "$w2.part" "$w2"; }
[ -s "$w3" ] || { python3 "$generator" --megabytes "$track_mb" --waypoints 300 --crlf >"$w3.part" && mv "$w3.part" "$w3"; }

# measure OUT_PREFIX COMMAND...: one run; sets $wall (seconds), $rss (KiB) and $cpu (user +
# system seconds).
measure() {
  local start end
  start=$(date +%s%N)
  if ! /usr/bin/time -f "%M %U %S" -o "$work/time.txt" "$@" >"$work/out-stdout" 2>"$work/out-stderr"; then
    echo "run.sh: failed: $*" >&2
    cat "$work/out-stderr" >&2
    exit 1
  fi
  end=$(date +%s%N)
  wall=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }')
  rss=$(tail -n 1 "$work/time.txt" | awk '{ print $1 }')
  cpu=$(tail -n 1 "$work/time.txt" | awk '{ printf "%.2f", $2 + $3 }')
}

# best TIMES COMMAND...: the best wall time of TIMES runs (and that run's CPU time), and the
# peak memory of all of them.
best() {
  local times=$1 i best_wall="" best_rss=0 best_cpu=""
  shift
  for ((i = 0; i < times; i++)); do
    rm -f "$work"/out-*.csv
    measure "$@"
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then best_wall=$wall best_cpu=$cpu; fi
    [ "$rss" -gt "$best_rss" ] && best_rss=$rss
  done
  wall=$best_wall rss=$best_rss cpu=$best_cpu
}

rows=() whole_file_rows=()
row() {  # row WORKLOAD TOOL BYTES SCAN_WALL WAYFOLD_WALL [FLOOR_WALL]: uses $wall, $rss and $read_wall
  rows+=("$(awk -v w="$1" -v t="$2" -v bytes="$3" -v s="$4" -v f="$5" -v floor="${6:-}" -v wall="$wall" -v rss="$rss" -v r="$read_wall" 'BEGIN {
    printf "%-4s %-24s %7.1f %8.2f %7.0f %7.2f %7.2f %9.1f", w, t, bytes / 1e6, wall, bytes / 1e6 / wall, wall / r, wall / s, rss / 1024
    printf " %10s", (f == "" ? "" : sprintf("%.2f", wall / f))
    if (floor != "") printf " %8.2f", wall / floor }')")
}
chart_data=$work/chart.dat  # workload, then x scan of: floor, wayfold-convert, wayfold-convert.exe
: >"$chart_data"

for workload in W1 W2 W3; do
  case $workload in W1) input=$w1 ;; W2) input=$w2 ;; W3) input=$w3 ;; esac
  bytes=$(stat -c %s "$input")
  echo "Measuring $workload ($(basename "$input"), $((bytes / 1000000)) MB) ..."
  cat "$input" >/dev/null  # in the page cache: every tool reads from memory
  best "$runs" "$scan" "$input" read
  read_wall=$wall read_rss=$rss
  best "$runs" "$scan" "$input"
  scan_wall=$wall scan_rss=$rss
  best "$runs" "$wayfold" --force -o "$work/out-wayfold.csv" "$input"
  wayfold_wall=$wall wayfold_rss=$rss wayfold_cpu=$cpu
  # The floor: the scan plus one write per converted waypoint, of wayfold's average row.
  converted=$(awk 'NR == 1 { print $1 }' "$work/out-stdout")
  csv_bytes=$(stat -c %s "$work/out-wayfold.csv")
  row_bytes=$(awk -v b="$csv_bytes" -v n="$converted" 'BEGIN { printf "%d", (n > 0 ? b / n + 0.5 : 2) }')
  best "$runs" "$scan" "$input" "$converted" "$row_bytes" "$work/out-floor.csv"
  floor_wall=$wall floor_rss=$rss
  best "$runs" "$scan" "$input" "$converted" "$row_bytes" "$work/out-floor.csv" replace
  whole_wall=$wall whole_rss=$rss
  best "$runs" "$scan" "$input" read "$csv_bytes" "$work/out-blocks.csv"
  blocks_wall=$wall blocks_rss=$rss blocks_cpu=$cpu
  whole_file_rows+=("$(awk -v w="$workload" -v fw="$blocks_wall" -v fc="$blocks_cpu" -v ww="$wayfold_wall" -v wc="$wayfold_cpu" 'BEGIN {
    printf "%-4s %8.2f %8.2f %8.2f %8.2f %7.1f %7.1f", w, fw, fc, ww, wc, ww / fw, (fc > 0 ? wc / fc : 0) }')")
  wall=$read_wall rss=$read_rss
  row "$workload" "read pass" "$bytes" "$scan_wall" ""
  wall=$scan_wall rss=$scan_rss
  row "$workload" "memchr scan" "$bytes" "$scan_wall" ""
  wall=$floor_wall rss=$floor_rss
  row "$workload" "floor: scan + row writes" "$bytes" "$scan_wall" ""
  wall=$whole_wall rss=$whole_rss
  row "$workload" "floor, whole file" "$bytes" "$scan_wall" "" "$floor_wall"
  wall=$blocks_wall rss=$blocks_rss
  row "$workload" "floor: read + 64K blocks" "$bytes" "$scan_wall" ""
  wall=$wayfold_wall rss=$wayfold_rss
  row "$workload" "wayfold-convert" "$bytes" "$scan_wall" "$wayfold_wall" "$floor_wall"
  eval "wayfold_wall_$workload=$wayfold_wall scan_wall_$workload=$scan_wall read_wall_$workload=$read_wall input_$workload=$input bytes_$workload=$bytes"
  echo "$workload $(awk -v s="$scan_wall" -v fl="$floor_wall" -v f="$wayfold_wall" 'BEGIN { printf "%.3f %.3f", fl / s, f / s }')" >>"$chart_data"
  if [ "$have_gpsbabel" = 1 ]; then
    best "$peer_runs" gpsbabel -i gpx -f "$input" -o unicsv -F "$work/out-gpsbabel.csv"
    row "$workload" "gpsbabel -o unicsv" "$bytes" "$scan_wall" "$wayfold_wall"
  fi
  if [ "$have_ogr2ogr" = 1 ]; then
    best "$peer_runs" ogr2ogr -f CSV "$work/out-ogr2ogr.csv" "$input" waypoints
    row "$workload" "ogr2ogr -f CSV" "$bytes" "$scan_wall" "$wayfold_wall"
  fi
done

# The Windows programs under Wine, in one private Wine session: wayfold-convert.exe on each
# workload (best of --runs), and W1 converted in the window (one run: start to summary is
# driven through the real dialogs by tests/e2e/timing.cpp).
wine_rows=()
if [ "$wine" = 1 ]; then
  windows_build=${WAYFOLD_WINDOWS_BUILD_DIR:-$root/build/windows}
  if [ -z "${WAYFOLD_WINDOWS_BUILD_DIR:-}" ]; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j"$(nproc)" --target wayfold-convert wayfold wayfold_timing >/dev/null
  fi
  echo "Measuring the Windows programs under Wine ..."
  WAYFOLD_WINE_RUNS=$runs WAYFOLD_WINE_WORK=$work WAYFOLD_WINE_BUILD=$windows_build \
    WAYFOLD_WINE_INPUTS="W1=$w1 W2=$w2 W3=$w3" \
    bash "$root/scripts/wine-session.sh" bash "$root/bench/wine_runs.sh" >"$work/wine.txt"
  while read -r workload what seconds; do
    eval "native=\${wayfold_wall_$workload} scan_wall=\${scan_wall_$workload} read_wall=\${read_wall_$workload} bytes=\${bytes_$workload}"
    wall=$seconds rss=0
    if [ "$what" = exe ]; then
      row "$workload" "wayfold-convert.exe" "$bytes" "$scan_wall" "$native"
      sed -i "s/^$workload .*/& $(awk -v s="$scan_wall" -v f="$seconds" 'BEGIN { printf "%.3f", f / s }')/" "$chart_data"
    else
      row "$workload" "wayfold.exe, the window" "$bytes" "$scan_wall" "$native"
    fi
  done <"$work/wine.txt"
fi

# gzip input: W1 and W2 gzip-compressed, converted into a CSV file as a user's run does (written
# whole, in 64 KiB blocks) against `gzip -dc FILE >/dev/null`, the decompression alone, timed pair by pair (farm-bench --vs; without it the best of --runs of
# each). Then the peak memory on a gzip bomb: 1 GB of zero bytes in a 4.5 MB file.
gzip_rows=()
for workload in W1 W2; do
  eval "input=\${input_$workload}"
  gz=$input.gz
  [ -s "$gz" ] || { gzip -6 -c "$input" >"$gz.part" && mv "$gz.part" "$gz"; }
  echo "Measuring $workload.gz against gzip -dc ..."
  cat "$gz" >/dev/null
  if command -v farm-bench >/dev/null; then
    pairs=$(farm-bench -n "$runs" --timeout 3600 --vs "sh -c 'gzip -dc \"$gz\" >/dev/null'" -- \
              "$wayfold" --force -o "$work/out-gzip.csv" "$gz" 2>&1)
    ratio=$(awk '$1 == "A/B" && $2 == "wall" { printf "%.2f (%.2f-%.2f)", $4, $3, $5 }' <<<"$pairs")
    seconds=$(awk '$1 == "A" && $2 == "wall" { print $4 }' <<<"$pairs")
    gunzip_seconds=$(awk '$1 == "B" && $2 == "wall" { print $4 }' <<<"$pairs")
    how="farm-bench, median of $runs pairs"
  else
    best "$runs" sh -c "gzip -dc '$gz' >/dev/null"
    gunzip_seconds=$wall
    best "$runs" "$wayfold" --force -o "$work/out-gzip.csv" "$gz"
    seconds=$wall
    ratio=$(awk -v a="$seconds" -v b="$gunzip_seconds" 'BEGIN { printf "%.2f", a / b }')
    how="best of $runs each"
  fi
  gzip_rows+=("$(printf "%-4s %9.1f %9.1f %9s %9s  %s" "$workload" "$(stat -c %s "$input" | awk '{ print $1 / 1e6 }')" \
                 "$(stat -c %s "$gz" | awk '{ print $1 / 1e6 }')" "$gunzip_seconds" "$seconds" "$ratio")")
done
bomb=$work/bomb.gpx.gz
if [ "$small" = 1 ]; then bomb_mb=10; else bomb_mb=1024; fi
[ -s "$bomb" ] || { head -c "${bomb_mb}M" /dev/zero | gzip -1 >"$bomb.part" && mv "$bomb.part" "$bomb"; }
echo "Measuring wayfold's memory on a gzip bomb ($bomb_mb MiB of zero bytes) ..."
measure "$wayfold" -o /dev/null "$bomb"
bomb_rss=$rss

# Peak memory over the waypoint count: the input streams from the generator through a
# named pipe, so even the largest needs no disk.
memory_rows=()
for count in "${memory_points[@]}"; do
  echo "Measuring wayfold's memory at $count waypoints ..."
  fifo=$work/memory-$count.fifo.gpx
  rm -f "$fifo"
  mkfifo "$fifo"
  waypoint_gpx "$count" >"$fifo" &
  generator_pid=$!
  measure "$wayfold" --force -o "$work/out-memory.csv" "$fifo"
  wait "$generator_pid"
  converted=$(awk 'NR == 1 { print $1 }' "$work/out-stdout")
  rm -f "$fifo" "$work/out-memory.csv"
  memory_rows+=("$(awk -v c="$count" -v r="$converted" -v rss="$rss" 'BEGIN { printf "%10d %10d %10.1f", c, r, rss / 1024 }')")
done

echo
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) RAM, $(uname -sr)"
echo "Wall time: best of $runs for the scan and wayfold, of $peer_runs for a peer; inputs in the page cache."
echo
[ "$wine" = 1 ] && echo "Under Wine ($(wine --version 2>/dev/null)): x wayfold is against the native wayfold-convert; no peak memory."
printf "%-4s %-24s %7s %8s %7s %7s %7s %9s %10s %8s\n" "load" "tool" "MB" "seconds" "MB/s" "x read" "x scan" "peak MiB" "x wayfold" "x floor"
for line in "${rows[@]}"; do echo "$line"; done
echo
echo "gzip input: wayfold-convert --force -o FILE.csv FILE.gz against gzip -dc FILE.gz >/dev/null ($how)"
printf "%-4s %9s %9s %9s %9s  %s\n" "load" "text MB" "gzip MB" "gzip -dc" "wayfold" "x gzip -dc"
for line in "${gzip_rows[@]}"; do echo "$line"; done
echo
printf "%10s %10s %10s\n" "waypoints" "converted" "peak MiB"
for line in "${memory_rows[@]}"; do echo "$line"; done
awk -v mb="$bomb_mb" -v rss="$bomb_rss" 'BEGIN { printf "gzip bomb, %d MiB of zero bytes: peak %.1f MiB\n", mb, rss / 1024 }'

# The chart: each tool's time as a multiple of the scan's, per workload (log scale).
if [ -n "$chart" ]; then
  if command -v gnuplot >/dev/null; then
    plot="'$chart_data' using 2:xtic(1) title 'floor: scan + one write per row', '' using 3 title 'wayfold-convert'"
    if [ "$(awk '{ print NF; exit }' "$chart_data")" -ge 4 ]; then
      plot="$plot, '' using 4 title 'wayfold-convert.exe under Wine'"
    fi
    gnuplot <<GNUPLOT
set terminal svg size 720,400 dynamic font "sans,12" background rgb "white"
set output "$chart"
set title "Wall time as a multiple of the scan's (best of $runs, warm cache; lower is faster)" font "sans,11"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set logscale y
set yrange [0.1:*]
set ylabel "x scan"
set grid ytics
set key top right font "sans,10"
plot $plot, 1 with lines lt -1 dt 2 title "memchr scan"
GNUPLOT
    echo "Chart: $chart"
  else
    echo "Chart: skipped, gnuplot is not installed"
  fi
fi

# wayfold against the whole-file floor, last.
echo
echo "Against the whole-file floor (read pass + the CSV in 64 KiB blocks to a new file, fsync, rename);"
echo "CPU is user + system seconds of the best run (its CPU time is 0.00 when too short to count):"
printf "%-4s %8s %8s %8s %8s %7s %7s\n" "load" "floor s" "cpu s" "wayfold" "cpu s" "x wall" "x cpu"
for line in "${whole_file_rows[@]}"; do echo "$line"; done
