#!/bin/sh
# Renders the manual page with every groff warning enabled and fails on any
# warning or error, on a missing section, or when the page names another
# version than the program's.
#
#   tests/docs/check_man_page.sh MANPAGE VERSION
#
# The page is rendered as plain text (no overstriking) so that section
# headings can be matched.
#
# Exit status: 0 clean, 1 a problem was found, 2 bad usage, 77 groff is not
# installed.
set -u
[ $# -eq 2 ] || { echo "usage: $0 MANPAGE VERSION" >&2; exit 2; }
page=$1
version=$2

if ! command -v groff >/dev/null 2>&1; then
    echo "skipped: groff not found; install groff to check the manual page"
    exit 77
fi
[ -r "$page" ] || { echo "cannot read $page" >&2; exit 1; }

out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT

status=0
LC_ALL=C.UTF-8 groff -ww -man -Tutf8 -P-cbou "$page" >"$out" 2>"$err" || status=$?
if [ "$status" -ne 0 ] || [ -s "$err" ]; then
    echo "groff reports problems in $page (exit status $status):"
    cat "$err"
    exit 1
fi

missing=""
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS ENVIRONMENT "EXIT STATUS" FILES; do
    grep -q "^$section\$" "$out" || missing="$missing [$section]"
done
if [ -n "$missing" ]; then
    echo "sections missing from the rendered page:$missing"
    exit 1
fi
if ! grep -q "^\.TH VURN 1 .*\"vurn $version\"" "$page"; then
    echo "the .TH line of $page does not name vurn $version:"
    grep '^\.TH' "$page"
    exit 1
fi
echo "$page renders cleanly"
