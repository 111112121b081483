#!/usr/bin/env bash
# same_results.sh EXPECTED_COMMAND ACTUAL_COMMAND FOLDER...: runs both commands (each a
# wayfold-convert with its launcher and environment, as one string) with --report on every
# .gpx file of the folders, one process per file, and fails unless each file gives the same
# CSV bytes, standard output, standard error and exit status with both.
set -euo pipefail
expected_command="$1" actual_command="$2"
shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
inputs=()
for folder in "$@"; do
  for input in "$(cd "$folder" && pwd)"/*.gpx; do inputs+=("$input"); done
done
[ "${#inputs[@]}" -gt 0 ] || { echo "no .gpx files in $*"; exit 1; }

run_all() {  # command, results folder: each input's results, under its number
  mkdir "$2"
  cd "$2"  # the outputs' names are relative, the same for both commands
  local number=0 status
  for input in "${inputs[@]}"; do
    number=$((number + 1))
    status=0
    eval "$1 --report -o $number.csv \"\$input\"" >"$number.stdout" 2>"$number.stderr" || status=$?
    echo "$status" >"$number.status"
  done
}
run_all "$expected_command" "$work/expected" &
expected=$!
run_all "$actual_command" "$work/actual" &
actual=$!
wait "$expected"
wait "$actual"

if ! diff -rq "$work/expected" "$work/actual" >"$work/differences"; then
  head -n 20 "$work/differences"
  for number in $(grep -o '[0-9]*\.[a-z]* and' "$work/differences" | grep -o '^[0-9]*' | sort -un | head -n 5); do
    echo "--- ${inputs[number - 1]}"
    for result in csv stdout stderr status; do
      diff <(od -c "$work/expected/$number.$result" 2>&1 | head -n 40) \
           <(od -c "$work/actual/$number.$result" 2>&1 | head -n 40) | head -n 10 || true
    done
  done
  echo "${#inputs[@]} inputs: $(wc -l <"$work/differences") results differ"
  exit 1
fi
echo "${#inputs[@]} inputs: the same CSV bytes, output, report lines and exit status"
