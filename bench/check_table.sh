#!/usr/bin/env bash
# The checks of the benchmark's smoke stage (scripts/test-stages/50-bench-smoke.sh) on the
# table bench/run.sh printed: every program ran and each part of the table came out. They are
# tested on their own against tables that lack each part (tests/bench_checks_catch_a_fault.sh).
# Usage: check_table.sh TABLE [CHART]  (CHART: the SVG, looked at where gnuplot is installed)
set -euo pipefail
table="${1:?the table bench/run.sh printed}"
chart="${2:-}"
grep -q "^W3 *wayfold-convert" "$table"
grep -q "^W1 *floor: scan + row writes" "$table"
grep -q "^W1 *floor, whole file" "$table"
grep -q "^W1 *floor: read + 64K blocks" "$table"
grep -Eq "^W1 +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+$" "$table"
grep -q "^W2 *read pass" "$table"
grep -Eq "^ *10000 +10000 " "$table"
if [ -n "$chart" ] && command -v gnuplot >/dev/null; then grep -q "<svg" "$chart"; fi
