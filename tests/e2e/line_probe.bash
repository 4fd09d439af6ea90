# For the key binding tests: a plain prompt; `mark`, which a line that is
# run calls; and Ctrl+T, which writes the command line, its cursor and
# whether `mark` ran to the file named by $PROBE_OUT, whole or not at all.
PS1='probe> '
mark() { ran=yes; }
__probe_dump() {
    printf '%s\n%s\n%s\n' "$READLINE_LINE" "$READLINE_POINT" "${ran:-no}" >"$PROBE_OUT.part" &&
        command mv -f "$PROBE_OUT.part" "$PROBE_OUT"
}
bind -x '"\C-t": __probe_dump'
