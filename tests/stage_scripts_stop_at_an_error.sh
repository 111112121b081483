#!/usr/bin/env bash
# Each stage script runs on its own too (bash scripts/test-stages/15-sanitize.sh): its first
# command is `set -euo pipefail`, so that a failed build or step ends it with that failure
# instead of running the tests of an older build.
set -euo pipefail
stages="${1:?the stage scripts folder}"
bad=""
for stage in "$stages"/*.sh; do
  first="$(awk '!/^[[:space:]]*(#|$)/ { print; exit }' "$stage")"
  [ "$first" = "set -euo pipefail" ] || bad+="  ${stage##*/}: ${first}"$'\n'
done
if [ -n "$bad" ]; then
  echo "stage scripts whose first command is not 'set -euo pipefail':"
  printf '%s' "$bad"
  exit 1
fi
echo "ok: every stage script starts with set -euo pipefail"
