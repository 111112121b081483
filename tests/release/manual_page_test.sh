#!/usr/bin/env bash
# The manual page against the program it documents (scripts/test-stages/60-release.sh runs
# it on the installed package):
#
#   manual_page_test.sh MANUAL_PAGE VERSION
#
# The page has the sections a user looks for, documents `-` as an input, and names VERSION in
# its footer; mandoc finds nothing to warn about. (Its OPTIONS are made from the parser's
# option table, packaging/option_files.cpp.)
set -euo pipefail
manual="$1" version="$2"

fail() { echo "FAIL: $*" >&2; exit 1; }

mandoc -T lint -W warning "$manual" || fail "mandoc -T lint"
text="$(mandoc -T utf8 "$manual" | sed 's/.\x08//g')"  # no overstrike

for section in SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' DIAGNOSTICS EXAMPLES 'SEE ALSO' COPYRIGHT; do
  grep -qx "$section" <<<"$text" || fail "no section $section"
done
grep -q 'An input of - reads standard input' <<<"$text" || fail "'-' as an input is not documented"
footer="$(tail -n 1 <<<"$text")"
[[ "$footer" == "wayfold $version "* ]] || fail "the footer is \"$footer\", not the version $version"
echo "ok: its sections, '-' as an input, the version $version in its footer"
