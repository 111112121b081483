#!/usr/bin/env bash
# The bench stage's checks (bench/check_table.sh) pass on a whole table, as bench/run.sh
# printed it in a smoke run, and fail on one that lacks any one of the parts they look for
# (a program that did not run, a row or the memory table missing): an inverted or lost check
# fails here.
set -euo pipefail
checks="${1:?bench/check_table.sh}"
table="${2:?a whole smoke table}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$checks" "$table" || { echo "the checks fail on a whole table"; exit 1; }
failed=0
for missing in "^W3 *wayfold-convert" "^W1 *floor: scan \+ row writes" "^W1 *floor, whole file" \
               "^W1 *floor: read \+ 64K blocks" "^W1 +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+$" "^W2 *read pass" \
               "^ *10000 +10000 "; do
  grep -Ev "$missing" "$table" >"$work/table.txt"
  if bash "$checks" "$work/table.txt" 2>/dev/null; then
    echo "the checks pass on a table without /$missing/"
    failed=1
  fi
done
# A memory row whose run converted fewer waypoints than it was given.
sed -E 's/^( *10000) +10000 /\1      9999 /' "$table" >"$work/table.txt"
if bash "$checks" "$work/table.txt" 2>/dev/null; then
  echo "the checks pass on a run that lost waypoints"
  failed=1
fi
[ "$failed" = 0 ] && echo "ok: the bench checks pass a whole table and catch each missing part"
exit "$failed"
