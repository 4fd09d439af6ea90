#!/usr/bin/env bash
# Builds every libFuzzer target in fuzz/ (fuzz/*_fuzz.cpp) with clang++ and
# runs each one for a while; any crash, sanitizer report, leak or timeout
# fails the run.
#
#   fuzz/run_fuzz.sh [SECONDS] [WORK_DIR]
#
# SECONDS is the time given to each target (default 5). WORK_DIR holds the
# binaries, build logs, corpora and crash artifacts; without it a temporary
# directory is used and removed afterwards, unless something was found.
# A seed corpus in fuzz/corpus/<target>/ is read when it exists.
#
# Each target is linked with the sources it needs, found by following its
# quoted #include lines from header to header: src/x/y.hpp brings in
# src/x/y.cpp when that file exists.
#
# Exit status: 0 all clean, 1 a build failed or a target found something,
# 2 bad usage, 77 clang++ (or its libFuzzer runtime) is not available.
set -u

usage() {
    echo "usage: $0 [SECONDS] [WORK_DIR]" >&2
    exit 2
}

seconds=${1:-5}
case $seconds in '' | *[!0-9]*) usage ;; esac
[ "$seconds" -gt 0 ] || usage
[ $# -le 2 ] || usage

root=$(cd "$(dirname "$0")/.." && pwd)
src=$root/src
cxx=${FUZZ_CXX:-clang++}

if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "skipped: $cxx not found; install clang to run the fuzz targets"
    exit 77
fi
if ! icu_flags=$(pkg-config --cflags --libs icu-uc 2>/dev/null); then
    echo "error: pkg-config does not know icu-uc (install libicu-dev)" >&2
    exit 1
fi

if [ $# -ge 2 ]; then
    work=$2
    mkdir -p "$work" || exit 1
    work=$(cd "$work" && pwd)
    keep_work=1
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/vurn-fuzz.XXXXXX") || exit 1
    keep_work=0
fi
# shellcheck disable=SC2317  # run by the trap
cleanup() {
    if [ "$keep_work" = 0 ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

flags=(-std=c++20 -O1 -g "-fsanitize=fuzzer,address,undefined" -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -I "$src")

# A compiler without the libFuzzer runtime cannot take part at all.
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' \
    >"$work/probe.cpp"
if ! "$cxx" "${flags[@]}" "$work/probe.cpp" -o "$work/probe" >"$work/probe.log" 2>&1; then
    echo "skipped: $cxx cannot build libFuzzer targets:"
    sed 's/^/    /' "$work/probe.log"
    exit 77
fi

# Prints the quoted includes of a file that exist under src/.
includes_of() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1" |
        while read -r header; do
            [ -f "$src/$header" ] && printf '%s\n' "$header"
        done
}

# Prints the .cpp files of src/ that a target needs, one per line.
sources_of() {
    local -A seen=()
    local -a todo=("$1") sources=()
    local file header cpp
    while [ ${#todo[@]} -gt 0 ]; do
        file=${todo[0]}
        todo=("${todo[@]:1}")
        while read -r header; do
            [ -n "$header" ] || continue
            [ -z "${seen[$header]+x}" ] || continue
            seen[$header]=1
            todo+=("$src/$header")
            cpp=$src/${header%.*}.cpp
            if [ -f "$cpp" ] && [ -z "${seen[$cpp]+x}" ]; then
                seen[$cpp]=1
                sources+=("$cpp")
                todo+=("$cpp")
            fi
        done < <(includes_of "$file")
    done
    [ ${#sources[@]} -eq 0 ] || printf '%s\n' "${sources[@]}"
}

shopt -s nullglob
targets=("$root"/fuzz/*_fuzz.cpp)
if [ ${#targets[@]} -eq 0 ]; then
    echo "error: no fuzz targets in $root/fuzz" >&2
    exit 1
fi

# Build all targets side by side; each has its own log.
declare -A build_pid=()
for target in "${targets[@]}"; do
    name=$(basename "$target" .cpp)
    mapfile -t sources < <(sources_of "$target")
    echo "building $name from fuzz/$(basename "$target") ${sources[*]#"$root"/}"
    # shellcheck disable=SC2086  # icu_flags holds several words
    "$cxx" "${flags[@]}" "$target" "${sources[@]}" $icu_flags -o "$work/$name" \
        >"$work/$name.build.log" 2>&1 &
    build_pid[$name]=$!
done

failed=()
for target in "${targets[@]}"; do
    name=$(basename "$target" .cpp)
    if ! wait "${build_pid[$name]}"; then
        echo "FAILED to build $name:"
        sed 's/^/    /' "$work/$name.build.log"
        failed+=("$name (build)")
    fi
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for target in "${targets[@]}"; do
    name=$(basename "$target" .cpp)
    [ -x "$work/$name" ] || continue
    corpus=$work/corpus/$name
    mkdir -p "$corpus" "$work/artifacts"
    dirs=("$corpus")
    [ -d "$root/fuzz/corpus/$name" ] && dirs+=("$root/fuzz/corpus/$name")
    echo "running $name for $seconds s"
    if "$work/$name" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/$name-" "${dirs[@]}" >"$work/$name.run.log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*//p' "$work/$name.run.log")
        echo "    ok, ${runs:-?} inputs"
    else
        echo "FAILED: $name found a problem:"
        grep -v -e '^#[0-9]' -e 'NEW_FUNC' "$work/$name.run.log" | tail -n 60 | sed 's/^/    /'
        failed+=("$name")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    keep_work=1
    echo "fuzzing failed: ${failed[*]}"
    echo "logs and crash inputs are in $work"
    exit 1
fi
echo "all ${#targets[@]} fuzz targets ran clean for $seconds s each"
exit 0
