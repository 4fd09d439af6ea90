#!/bin/sh
# The probes of big streams, each run through the real program in a pty:
# peak memory for every shape of line and at the output limit, the time
# from start to a step's whole result next to a reference that does the
# same work without a screen, and idle CPU in a large terminal. Each writes
# one JSON object into RESULTS_DIR (scale_rows.py reads them).
#   bench/scale_probes.sh BUILD_DIR DATA_DIR RESULTS_DIR
# DATA_DIR holds log100mb.txt; the probes' own texts are written there and
# removed after use.
set -u

build=$1
data=$2
out=$3
bin="$build/bench"
vurn="$build/src/main/vurn"
# How long a stage of the peak memory probe waits for the frames to have no
# work left, how often each first-frame figure is taken, and how long idle
# CPU is measured in the large terminal (to the nanosecond, so a shorter
# spell than the plain idle probe's does).
settle_seconds=${VURN_BENCH_SETTLE_SECONDS:-3}
rounds=${VURN_BENCH_ROUNDS:-3}
idle_seconds=${VURN_BENCH_LARGE_IDLE_SECONDS:-5}

note() { printf 'run_bench: %s\n' "$*" >&2; }

# SHAPE SIZE QUERY: a text of that shape, captured with `cat`, wrapped and
# searched.
shape_peak() {
    file="$data/shape-$1.txt"
    if ! lines=$("$bin/vurn_write_shape" "$1" "$2" "$file"); then
        note "writing the $1 text failed"
        return
    fi
    "$bin/vurn_pty_peak_rss" --settle="$settle_seconds" "$vurn" "cat $file" "$(wc -c <"$file")" "$lines" "$3" \
        >"$out/pty_rss_$1.json" 2>"$out/pty_rss_$1.txt" || note "vurn_pty_peak_rss $1 failed (see $out/pty_rss_$1.txt)"
    rm -f "$file"
}

note "peak memory in a pty: 5 shapes of 128 MiB, and 512 MiB to the output limit"
# Each query matches every line that has text, the most a search keeps.
shape_peak yes 134217728 y
shape_peak empty 134217728 x
shape_peak seq 134217728 1
shape_peak log100 134217728 INFO
shape_peak one_line 100000000 a
"$bin/vurn_pty_peak_rss" --limit --settle="$settle_seconds" "$vurn" "yes ''" 536870912 536870912 x \
    >"$out/pty_rss_limit.json" 2>"$out/pty_rss_limit.txt" || note "vurn_pty_peak_rss --limit failed (see $out/pty_rss_limit.txt)"

note "start to the whole result, $rounds rounds each"
"$bin/vurn_first_frame" "$vurn" "sh -c 'yes | head -c 400000000'" 200000000 "$rounds" \
    sh -c 'yes | head -c 400000000 | wc -l' >"$out/first_frame_yes.json" 2>"$out/first_frame_yes.txt" ||
    note "vurn_first_frame yes failed (see $out/first_frame_yes.txt)"
"$bin/vurn_first_frame" "$vurn" "seq 10000000" 10000000 "$rounds" \
    sh -c 'seq 10000000 | wc -l' >"$out/first_frame_seq.json" 2>"$out/first_frame_seq.txt" ||
    note "vurn_first_frame seq failed (see $out/first_frame_seq.txt)"
log="$data/log500mb.txt"
if lines=$("$bin/vurn_write_shape" log100 500000000 "$log"); then
    "$bin/vurn_first_frame" "$vurn" "cat $log" "$lines" "$rounds" "$bin/vurn_min_reader" "$log" \
        >"$out/first_frame_cat.json" 2>"$out/first_frame_cat.txt" ||
        note "vurn_first_frame cat failed (see $out/first_frame_cat.txt)"
else
    note "writing the 500 MB log failed"
fi
rm -f "$log"

note "idle CPU at 400x150 (2 x ${idle_seconds} s)"
"$bin/vurn_idle_cpu" --size=400x150 "$vurn" "cat $data/log100mb.txt" "$idle_seconds" \
    >"$out/idle_cpu_large_text.json" 2>"$out/idle_cpu_large_text.txt" ||
    note "vurn_idle_cpu 400x150 text failed (see $out/idle_cpu_large_text.txt)"
"$bin/vurn_idle_cpu" --size=400x150 "$vurn" "head -c 50000000 /dev/urandom" "$idle_seconds" \
    >"$out/idle_cpu_large_binary.json" 2>"$out/idle_cpu_large_binary.txt" ||
    note "vurn_idle_cpu 400x150 binary failed (see $out/idle_cpu_large_binary.txt)"
exit 0
