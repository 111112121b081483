# Runs inside scripts/wine-session.sh for bench/run.sh --wine: the Windows programs of the
# build WAYFOLD_WINE_BUILD on the inputs WAYFOLD_WINE_INPUTS ("W1=PATH W2=PATH ..."), each
# from the page cache. Prints "WORKLOAD exe SECONDS" (wayfold-convert.exe, best of
# WAYFOLD_WINE_RUNS runs, wall time of the whole process under Wine) for each input, and
# "W1 window SECONDS" (wayfold.exe, from the Save dialog's OK to the summary, one run).
set -euo pipefail
build=$WAYFOLD_WINE_BUILD work=$WAYFOLD_WINE_WORK runs=$WAYFOLD_WINE_RUNS
wine "$build/cli/wayfold-convert.exe" --help >/dev/null 2>&1 || true  # the prefix is warm
for entry in $WAYFOLD_WINE_INPUTS; do
  workload=${entry%%=*} input=${entry#*=}
  cat "$input" >/dev/null
  # winepath starts a Wine process of its own (0.1-0.25 s each): the names are turned
  # into Windows paths before the clock starts, not timed with each run.
  windows_input=$(winepath -w "$input") windows_output=$(winepath -w "$work/out-wine.csv")
  best=""
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/out-wine.csv"
    start=$(date +%s%N)
    wine "$build/cli/wayfold-convert.exe" -o "$windows_output" "$windows_input" \
      >"$work/out-wine.txt" 2>&1 || { cat "$work/out-wine.txt" >&2; exit 1; }
    end=$(date +%s%N)
    wall=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }')
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
  done
  echo "$workload exe $best"
  if [ "$workload" = W1 ]; then
    rm -f "$work/out-window.csv"
    seconds=$(wine "$build/app/wayfold_timing.exe" "$windows_input" "$(winepath -w "$work/out-window.csv")" 2>"$work/out-wine.txt" | tr -d '\r') \
      || { cat "$work/out-wine.txt" >&2; exit 1; }
    echo "W1 window $seconds"
  fi
  rm -f "$work/out-wine.csv" "$work/out-window.csv"
done
