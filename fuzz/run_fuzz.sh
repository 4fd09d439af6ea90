#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a while; any crash,
# sanitizer report, leak or timeout fails the run. The targets are built by
# CMake (configure with clang++ and -DVURN_FUZZ=ON, build vurn_fuzz_targets;
# the test build does this in build/asan/fuzz-targets).
#
#   fuzz/run_fuzz.sh SECONDS BIN_DIR [WORK_DIR]
#
# SECONDS is the time given to each target. BIN_DIR holds the targets
# (*_fuzz). WORK_DIR holds corpora, logs and crash artifacts; without it a
# temporary directory is used and removed afterwards, unless something was
# found. A seed corpus in fuzz/corpus/<target>/ is read when it exists.
#
# Exit status: 0 all clean, 1 a target found something or is missing,
# 2 bad usage.
set -u

usage() {
    echo "usage: $0 SECONDS BIN_DIR [WORK_DIR]" >&2
    exit 2
}

[ $# -ge 2 ] && [ $# -le 3 ] || usage
seconds=$1
bin=$2
case $seconds in '' | *[!0-9]*) usage ;; esac
[ "$seconds" -gt 0 ] || usage
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -ge 3 ]; then
    work=$3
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

shopt -s nullglob
sources=("$root"/fuzz/*_fuzz.cpp)
if [ ${#sources[@]} -eq 0 ]; then
    echo "error: no fuzz targets in $root/fuzz" >&2
    exit 1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for source in "${sources[@]}"; do
    name=$(basename "$source" .cpp)
    if [ ! -x "$bin/$name" ]; then
        echo "FAILED: $bin/$name was not built"
        failed+=("$name (missing)")
        continue
    fi
    corpus=$work/corpus/$name
    mkdir -p "$corpus" "$work/artifacts"
    dirs=("$corpus")
    [ -d "$root/fuzz/corpus/$name" ] && dirs+=("$root/fuzz/corpus/$name")
    echo "running $name for $seconds s"
    if "$bin/$name" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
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
echo "all ${#sources[@]} fuzz targets ran clean for $seconds s each"
exit 0
