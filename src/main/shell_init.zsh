# vurn's key binding for zsh. Evaluate it from ~/.zshrc:
#     eval "$(vurn --shell-init zsh)"
# The key, Alt+J unless VURN_KEY holds the bytes of another one (for
# instance VURN_KEY=$'\ek' before the eval), opens vurn on the command line.
# The pipeline vurn prints on quit with q replaces the line, cursor at its
# end, and nothing is run; after Ctrl+C or a failure the line stays.

__vurn_edit_line() {
    local printed
    # The line is the pipeline text even where it names a file; keys come
    # from the terminal, never from what standard input happens to be.
    printed=$(command vurn --print -- "$BUFFER" </dev/tty)
    if (( $? == 0 )); then
        BUFFER=$printed
        CURSOR=${#BUFFER}
    fi
    # vurn's screen came and went: the prompt is drawn again.
    zle reset-prompt
}

__vurn_bind_key() {
    local key=${VURN_KEY:-$'\ej'}
    zle -N __vurn_edit_line
    bindkey -- "$key" __vurn_edit_line
}
__vurn_bind_key
unfunction __vurn_bind_key
