# For the key binding tests: a plain prompt; `mark`, which a line that is
# run calls; and Ctrl+T, which writes the command line, its cursor and
# whether `mark` ran to the file named by $PROBE_OUT, whole or not at all.
set -g fish_greeting
function fish_prompt
    printf 'probe> '
end
function mark
    set -g ran yes
end
function __probe_dump
    set -l line (commandline | string collect)
    set -l ran_here no
    set -q ran; and set ran_here $ran
    printf '%s\n%s\n%s\n' "$line" (commandline -C) $ran_here >$PROBE_OUT.part
    and command mv -f $PROBE_OUT.part $PROBE_OUT
end
bind \ct __probe_dump
# Suggestions would show on the line the tests read off the screen.
set -g fish_autosuggestion_enabled 0
