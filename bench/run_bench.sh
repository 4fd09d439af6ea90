#!/bin/sh
# Runs the benchmarks of a build tree and prints one table: every figure next
# to its reference measured in the same run, their ratio, the target and
# PASS/FAIL. Raw results stay in BUILD_DIR/bench-results.
#   bench/run_bench.sh [BUILD_DIR]        (default build/bench)
# With VURN_BENCH_STRICT=1 the exit status is 1 when a target fails.
set -u

build=${1:-build/bench}
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/bench"
vurn="$build/src/main/vurn"
out="$build/bench-results"
idle_seconds=${VURN_BENCH_IDLE_SECONDS:-10}
running_seconds=${VURN_BENCH_RUNNING_SECONDS:-5}
key_presses=${VURN_BENCH_KEY_PRESSES:-30}
shell_key_rounds=${VURN_BENCH_SHELL_KEY_ROUNDS:-30}

for program in "$bin/vurn_bench" "$bin/vurn_peak_rss" "$bin/vurn_idle_cpu" "$bin/vurn_pty_peak_rss" \
    "$bin/vurn_first_frame" "$bin/vurn_min_reader" "$bin/vurn_write_shape" "$bin/vurn_pin_probe" \
    "$bin/vurn_shell_key" "$bin/vurn_wrap_latency" "$vurn"; do
    if [ ! -x "$program" ]; then
        echo "run_bench: $program is missing; build $build with -DVURN_BENCH=ON first" >&2
        exit 1
    fi
done
if ! command -v python3 >/dev/null 2>&1; then
    echo "run_bench: python3 is needed to print the table" >&2
    exit 1
fi

mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.txt
data=$(mktemp -d "${TMPDIR:-/tmp}/vurn-bench.XXXXXX")
trap 'rm -rf "$data"' EXIT
trap 'exit 130' INT TERM

note() { printf 'run_bench: %s\n' "$*" >&2; }

note "generating 2 x 100 MB and 500 MB of text"
"$bin/vurn_bench" --write-data="$data" >"$out/data.txt" 2>&1 || note "data generation failed (see $out/data.txt)"

note "timed benchmarks (about 70 s)"
"$bin/vurn_bench" --data="$data" --benchmark_enable_random_interleaving=true --benchmark_out="$out/timed.json" --benchmark_out_format=json \
    >"$out/timed.txt" 2>&1 || note "vurn_bench failed (see $out/timed.txt)"

note "peak memory"
"$bin/vurn_peak_rss" "$data/log100mb.txt" >"$out/peak_rss.json" 2>"$out/peak_rss.txt" ||
    note "vurn_peak_rss failed (see $out/peak_rss.txt)"
# 128 MiB of empty lines: the index must stay small for any shape of lines.
head -c 134217728 /dev/zero | tr '\0' '\n' >"$data/empty128mib.txt"
"$bin/vurn_peak_rss" "$data/empty128mib.txt" >"$out/peak_rss_empty.json" 2>"$out/peak_rss_empty.txt" ||
    note "vurn_peak_rss failed (see $out/peak_rss_empty.txt)"
rm -f "$data/empty128mib.txt"

note "idle CPU (${idle_seconds} s)"
"$bin/vurn_idle_cpu" "$vurn" "cat $data/log100mb.txt" "$idle_seconds" >"$out/idle_cpu.json" 2>"$out/idle_cpu.txt" ||
    note "vurn_idle_cpu failed (see $out/idle_cpu.txt)"

note "CPU while a step runs (${running_seconds} s)"
"$bin/vurn_idle_cpu" --while-running "$vurn" "sleep 30" "$running_seconds" >"$out/running_cpu.json" 2>"$out/running_cpu.txt" ||
    note "vurn_idle_cpu --while-running failed (see $out/running_cpu.txt)"

note "key response while a step streams (${key_presses} presses each)"
"$bin/vurn_key_latency" "$vurn" "$key_presses" >"$out/key_latency.json" 2>"$out/key_latency.txt" ||
    note "vurn_key_latency failed (see $out/key_latency.txt)"

note "the shells' key to the first frame (${shell_key_rounds} rounds each)"
for shell in bash zsh fish; do
    "$bin/vurn_shell_key" "$shell" "$vurn" "$shell_key_rounds" >"$out/first_frame_key_$shell.json" \
        2>"$out/first_frame_key_$shell.txt" || note "vurn_shell_key $shell failed (see $out/first_frame_key_$shell.txt)"
done

note "key \"u\" over 512 MiB of empty lines"
"$bin/vurn_wrap_latency" "$vurn" >"$out/wrap_latency.json" 2>"$out/wrap_latency.txt" ||
    note "vurn_wrap_latency failed (see $out/wrap_latency.txt)"

# Big streams as the program runs them: memory, time to the whole result,
# idle CPU in a large terminal.
"$here/scale_probes.sh" "$build" "$data" "$out"

note "a pinned step: editing after it, and its memory"
"$bin/vurn_pin_probe" --edit "$vurn" "$data" "${VURN_BENCH_PIN_ROUNDS:-7}" >"$out/pin_edit.json" 2>"$out/pin_edit.txt" ||
    note "vurn_pin_probe --edit failed (see $out/pin_edit.txt)"
"$bin/vurn_pin_probe" --rss "$vurn" "$data" >"$out/pin_rss.json" 2>"$out/pin_rss.txt" ||
    note "vurn_pin_probe --rss failed (see $out/pin_rss.txt)"
"$bin/vurn_pin_probe" --empty "$vurn" "$data" >"$out/pin_empty.json" 2>"$out/pin_empty.txt" ||
    note "vurn_pin_probe --empty failed (see $out/pin_empty.txt)"

python3 "$here/bench_table.py" "$out"
status=$?
if [ "$status" -eq 1 ] && [ "${VURN_BENCH_STRICT:-0}" != 1 ]; then
    status=0
fi
exit "$status"
