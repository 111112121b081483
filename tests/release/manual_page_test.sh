#!/usr/bin/env bash
# The manual page against the program it documents (scripts/test-stages/60-release.sh runs
# it on the installed package):
#
#   manual_page_test.sh MANUAL_PAGE PROGRAM VERSION
#
# Every option that `PROGRAM --help` lists is documented under OPTIONS, and OPTIONS documents
# no option that --help lacks; the page has the sections a user looks for, documents `-` as
# an input, and names VERSION in its footer. mandoc finds nothing to warn about.
set -euo pipefail
manual="$1" program="$2" version="$3"

fail() { echo "FAIL: $*" >&2; exit 1; }

mandoc -T lint -W warning "$manual" || fail "mandoc -T lint"
text="$(mandoc -T utf8 "$manual" | sed 's/.\x08//g')"  # no overstrike

# The options named in the tags of a list: "-f, --force", "--output=OUTPUT" give -f, --force, --output.
options_of() { grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | sed 's/^[ ,]*//' | sort -u; }
help_options="$("$program" --help | grep -E '^ +-' | sed -E 's/^ +//; s/(  |\t).*//' | options_of)"
manual_options="$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$text" | grep -E '^ {7}-' | options_of)"
[ -n "$help_options" ] || fail "--help lists no option"
[ "$help_options" = "$manual_options" ] ||
  fail "the options of --help and of the manual page differ:"$'\n'"$(diff <(echo "$help_options") <(echo "$manual_options"))"
echo "ok: the manual page documents exactly the options of --help: $(echo $help_options)"

for section in SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' DIAGNOSTICS EXAMPLES 'SEE ALSO' COPYRIGHT; do
  grep -qx "$section" <<<"$text" || fail "no section $section"
done
grep -q 'An input of - reads standard input' <<<"$text" || fail "'-' as an input is not documented"
footer="$(tail -n 1 <<<"$text")"
[[ "$footer" == "wayfold $version "* ]] || fail "the footer is \"$footer\", not the version $version"
echo "ok: its sections, '-' as an input, the version $version in its footer"
