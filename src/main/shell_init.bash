# vurn's key binding for bash. Evaluate it from ~/.bashrc:
#     eval "$(vurn --shell-init bash)"
# The key, Alt+J unless VURN_KEY holds the bytes of another one (for
# instance VURN_KEY=$'\ek' before the eval), opens vurn on the command line.
# The pipeline vurn prints on quit with q replaces the line, cursor at its
# end, and nothing is run; after Ctrl+C or a failure the line stays.

__vurn_edit_line() {
    local printed
    # The line is the pipeline text even where it names a file; keys come
    # from the terminal, never from what standard input happens to be.
    printed=$(command vurn --print -- "$READLINE_LINE" </dev/tty) || return
    READLINE_LINE=$printed
    # In characters, as the length counts them.
    READLINE_POINT=${#READLINE_LINE}
}

__vurn_bind_key() {
    local key=${VURN_KEY:-$'\ej'}
    # Within the quoted key sequence a backslash and a double quote stand
    # for themselves only when escaped.
    key=${key//\\/\\\\}
    key=${key//\"/\\\"}
    bind -x "\"$key\": __vurn_edit_line"
}
__vurn_bind_key
unset -f __vurn_bind_key
