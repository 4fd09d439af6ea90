# vurn's key binding for fish. Source it from ~/.config/fish/config.fish:
#     vurn --shell-init fish | source
# The key, Alt+J unless VURN_KEY holds the bytes of another one (for
# instance `set -gx VURN_KEY \ek` before), opens vurn on the command line.
# The pipeline vurn prints on quit with q replaces the line, cursor at its
# end, and nothing is run; after Ctrl+C or a failure the line stays.

function __vurn_edit_line
    set -l line (commandline | string collect)
    # The line is the pipeline text even where it names a file; keys come
    # from the terminal, never from what standard input happens to be.
    # Collected whole: a line of several lines comes back as it was, where
    # the substitution alone would split it into a list at each newline.
    set -l printed (command vurn --print -- "$line" </dev/tty | string collect)
    if test $pipestatus[1] -eq 0
        commandline -r -- "$printed"
        commandline -C (string length -- "$printed")
    end
    # vurn's screen came and went: the prompt is drawn again.
    commandline -f repaint
end

function __vurn_bind_key
    set -l key \ej
    # An empty VURN_KEY keeps the default: bound to no bytes, the
    # function would run on every key.
    test -n "$VURN_KEY"; and set key $VURN_KEY
    bind $key __vurn_edit_line
end
__vurn_bind_key
functions -e __vurn_bind_key
