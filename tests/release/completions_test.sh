#!/usr/bin/env bash
# The shell completions that the .deb installs, run in the shells they are for
# (scripts/test-stages/60-release.sh runs it on the unpacked package):
#
#   completions_test.sh ROOT
#
# ROOT is the package's files; its usr/bin/wayfold-convert tells which options there are.
# bash and fish offer exactly the options of --help after a dash, the file names after -o,
# and for an input the GPX files and folders only; zsh reads its completion without error.
set -euo pipefail
root="$(cd "$1" && pwd)"
share="$root/usr/share"
fail() { echo "FAIL: $*" >&2; exit 1; }

options="$("$root/usr/bin/wayfold-convert" --help | grep -E '^ +-' | sed -E 's/^ +//; s/(  |\t).*//' |
  grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | sed 's/^[ ,]*//' | LC_ALL=C sort)"
[ -n "$options" ] || fail "--help lists no option"

files="$(mktemp -d)"
trap 'rm -rf "$files"' EXIT
cd "$files"
mkdir maps
touch trip.gpx NORTH.GPX trip.gpx.bak notes.txt
expected_inputs="$(printf '%s\n' NORTH.GPX maps trip.gpx trip.gpx.bak)"
expected_outputs="$(printf '%s\n' NORTH.GPX maps notes.txt trip.gpx trip.gpx.bak)"

complete_bash() {  # the words of a command line, the last one being completed
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _wayfold_convert
           printf "%s\n" "${COMPREPLY[@]}"' bash "$share/bash-completion/completions/wayfold-convert" "$@" |
    LC_ALL=C sort -u
}
[ "$(complete_bash wayfold-convert -)" = "$options" ] || fail "bash offers after a dash: $(complete_bash wayfold-convert -)"
[ "$(complete_bash wayfold-convert --fo)" = "--force" ] || fail "bash completes --fo as: $(complete_bash wayfold-convert --fo)"
[ "$(complete_bash wayfold-convert -o '')" = "$expected_outputs" ] || fail "bash offers after -o: $(complete_bash wayfold-convert -o '')"
[ "$(complete_bash wayfold-convert -f '')" = "$expected_inputs" ] || fail "bash offers as inputs: $(complete_bash wayfold-convert -f '')"
echo "ok: bash"

complete_fish() {  # a command line, completed at its end
  fish --no-config -c "source '$share/fish/vendor_completions.d/wayfold-convert.fish'; complete -C '$1'" |
    cut -f1 | LC_ALL=C sort -u
}
[ "$(complete_fish 'wayfold-convert -' | grep -- '^-' )" = "$options" ] || fail "fish offers after a dash: $(complete_fish 'wayfold-convert -')"
[ "$(complete_fish 'wayfold-convert --output ' | sed 's|/$||')" = "$expected_outputs" ] ||
  fail "fish offers after --output: $(complete_fish 'wayfold-convert --output ')"
echo "ok: fish"

zsh -n "$share/zsh/vendor-completions/_wayfold-convert" || fail "zsh cannot read its completion"
head -n 1 "$share/zsh/vendor-completions/_wayfold-convert" | grep -qx '#compdef wayfold-convert' ||
  fail "the zsh completion does not name its command"
echo "ok: zsh"
