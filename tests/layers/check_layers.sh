#!/bin/sh
# Fails when a source file of src/ (tests aside) includes a header of a
# folder above its own. The folders, from the bottom up:
#   platform  tui  pipeline  interaction  screen  main
# A folder may include its own headers and those of folders below it; only
# main knows them all.
#
#   tests/layers/check_layers.sh SRC_DIR
set -u
[ $# -eq 1 ] || { echo "usage: $0 SRC_DIR" >&2; exit 2; }
src=$1
layers="platform tui pipeline interaction screen main"

rank_of() {
    r=0
    for layer in $layers; do
        if [ "$layer" = "$1" ]; then
            echo "$r"
            return
        fi
        r=$((r + 1))
    done
    echo -1
}

# The folders a file includes from, one per line.
included_folders() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/[^"]*".*/\1/p' "$1" | sort -u
}

problems=""
for dir in "$src"/*/; do
    folder=$(basename "$dir")
    own=$(rank_of "$folder")
    if [ "$own" -lt 0 ]; then
        problems="$problems
src/$folder/ has no place among the layers ($layers)"
        continue
    fi
    for file in "$dir"*.cpp "$dir"*.hpp; do
        [ -f "$file" ] || continue
        case $file in *_test.cpp) continue ;; esac
        for included in $(included_folders "$file"); do
            theirs=$(rank_of "$included")
            if [ "$theirs" -gt "$own" ]; then
                problems="$problems
src/$folder/$(basename "$file") includes $included/, a layer above $folder/"
            fi
        done
    done
done

if [ -n "$problems" ]; then
    echo "includes that point up:$problems"
    exit 1
fi
echo "every include points down or stays in its folder"
