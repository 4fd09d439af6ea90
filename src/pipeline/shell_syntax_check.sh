#!/bin/sh
# Prints the name of every *.sh file in DIR that the shell does not accept
# as shell syntax. `-n` makes the shell read each file without running it.
#   shell_syntax_check.sh DIR SHELL [OPTION...]
dir=$1
shift
for file in "$dir"/*.sh; do
    [ -e "$file" ] || continue
    "$@" -n "$file" >/dev/null 2>&1 || printf '%s\n' "${file##*/}"
done
