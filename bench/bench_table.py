#!/usr/bin/env python3
"""Turns the raw results in a bench-results directory into the one table.

Each timed figure and its reference come from the same benchmark, which
runs them alternately in the same iterations (see paired.hpp).

Exit status: 0 when every target passes, 1 when one fails, 2 when a figure
could not be measured."""

import os
import re
import sys

import live_rows
import pin_rows
import search_rows
import scale_rows
from table_common import frame_row, load

MB = 1_000_000

# figure, benchmark, what its paired reference is, target ratio
TIMED = [
    ("draw_frame, nowrap", "frame/nowrap", "same, 1 KB", 1.5),
    ("draw_frame, wrap", "frame/wrap", "same, 1 KB", 1.5),
    ('draw_frame, query "req"', "frame/query", "same, 1 KB", 1.5),
    ('draw_frame, wrap + query "req"', "frame/wrap_query", "same, 1 KB", 1.5),
    ('key "j" + frame', "key_frame/j", "same, 1 KB", 1.5),
    ('key "G" + frame', "key_frame/G", "same, 1 KB", 1.5),
    ("key PageDown + frame", "key_frame/PageDown", "same, 1 KB", 1.5),
    ('recompute_matches "Error", ASCII', "search/ascii", "grep -c -i", 1.5),
    ('recompute_matches "Error", mixed', "search/mixed", "grep -c -i", 2.0),
    ("capture with the pane live, 400 MB", "live_capture/400MB", "compute_upto, same command", 1.1),
    ("compute_upto, true", "capture/true", "posix_spawnp sh -c true, same pipes and session", 1.15),
    ("reading piped input, 400 MB", "piped_input/400MB", "cat > /dev/null, same pipe", 1.2),
    # the scan checks every byte and cuts lines; the reference only reads
    ("pipeline file, 1.2 MB of comments first", "pipeline_file/comments_1.2MB", "read(2), same chunks", 10.0),
    ("pipeline file, 8 GB sparse (a file problem)", "pipeline_file/sparse_8GB", "read(2) of its first 1 MiB", 10.0),
    ("line index, yes output (2-byte lines)", "index/yes", "memchr line count", 2.0),
    ("line index, empty lines", "index/empty", "memchr line count", 2.0),
    ("line index, seq output", "index/seq", "memchr line count", 2.0),
    ("line index, 100-byte log lines", "index/log100", "memchr line count", 2.0),
    ("line index, one 100 MB line", "index/one_line", "memchr line count", 2.0),
    ("split_pipeline, 1 MiB nested 10 000 deep", "split/nested_10000", "same commands, no nesting", 2.0),
]

# the same index builds against the aim per byte and per line
INDEX_RATES = [
    ("line index, yes output: per byte, per line", "index/yes"),
    ("line index, empty lines: per byte, per line", "index/empty"),
    ("line index, seq output: per byte, per line", "index/seq"),
    ("line index, 100-byte lines: per byte, per line", "index/log100"),
    ("line index, one line: per byte", "index/one_line"),
]
NS_PER_BYTE = 0.5
NS_PER_LINE = 2.0

# the frames after new bytes, each doing a slice of the indexing and summing up
SLICED = [
    ("longest frame summing up 100 MB, nowrap", "first_frame/nowrap"),
    ("longest frame summing up 100 MB, wrap", "first_frame/wrap"),
    ("longest frame summing up 100 MB mixed, nowrap", "first_frame/mixed_nowrap"),
    ("longest frame summing up 100 MB mixed, wrap", "first_frame/mixed_wrap"),
]

# the frames against a text that just fills the pane: information only
FULL_PANE = [
    ("draw_frame, nowrap, vs. 8 KB (full pane)", "frame/nowrap"),
    ("draw_frame, wrap, vs. 8 KB", "frame/wrap"),
    ("draw_frame, query, vs. 8 KB", "frame/query"),
    ("draw_frame, wrap + query, vs. 8 KB", "frame/wrap_query"),
]

# paired like TIMED, but information only: where the kernel places the
# writer, the pipe and the reader on this machine decides the ratio
PAIRED_INFO = [
    ("compute_upto, 400 MB written", "capture/400MB", "sh head|cat"),
]

# the first run of a capture benchmark, before the paired ones: information only
FIRST_RUN = [
    ("compute_upto, 400 MB, first run", "capture/400MB", "sh head|cat"),
]

# shown as information, without a target
INFO = [
    ("first frame after new bytes, nowrap (a slice of the work)", "first_frame/nowrap"),
    ("first frame after new bytes, wrap", "first_frame/wrap"),
    ("recompute_matches after new bytes, ASCII", "search_cold/ascii"),
    ("recompute_matches after new bytes, mixed", "search_cold/mixed"),
]

# "u" over 512 MiB of empty lines: the frame that shows it, at most one frame
WRAP_KEY_LIMIT_MS = 16

UNIT_NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}

# counters kept besides the times
COUNTS = {"bytes", "lines", "frames", "index_bytes"}
COUNTS |= search_rows.COUNTS


def base_name(name):
    return re.sub(r"/(min_time|iterations|repeats):[^/]*|/manual_time|/real_time", "", name)


def timed_results(results_dir):
    """For each benchmark, the mean over its repetitions of its time and of
    each counter, in ns, or an error text."""
    report = load(os.path.join(results_dir, "timed.json")) or {}
    runs, errors = {}, {}
    for b in report.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        name = base_name(b.get("run_name", b["name"]))
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "failed")
            continue
        values = {"time": b["real_time"] * UNIT_NS[b.get("time_unit", "ns")]}
        for key, value in b.items():
            if (key.endswith("_ns") or key in COUNTS) and isinstance(value, (int, float)):
                values[key] = value
        runs.setdefault(name, []).append(values)
    found = {name: ("error", why) for name, why in errors.items()}
    for name, entries in runs.items():
        if name not in found:
            keys = set.intersection(*(set(e) for e in entries))
            found[name] = ("ok", {k: sum(e[k] for e in entries) / len(entries) for k in keys})
    return found


def show_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def main():
    results_dir = sys.argv[1]
    timed = timed_results(results_dir)
    rows = []  # figure, value, reference, ref value, ratio, target, result

    for figure, name, ref_label, limit in TIMED:
        r = timed.get(name)
        if not r or r[0] != "ok" or "reference_ns" not in r[1]:
            why = r[1] if r and r[0] == "error" else "not measured"
            rows.append((figure, "-", ref_label, "-", "-", f"≤ {limit:g}×", "ERROR: " + why))
            continue
        value, ref = r[1]["time"], r[1]["reference_ns"]
        ratio = value / ref
        ok = ratio <= limit
        rows.append((figure, show_time(value), ref_label, show_time(ref), f"{ratio:.2f}×", f"≤ {limit:g}×",
                     "PASS" if ok else "FAIL"))

    peak = load(os.path.join(results_dir, "peak_rss.json"))
    if peak:
        hwm = peak["frame_kb"] * 1024
        limit = 1.25 * 100 * MB + 20 * MB
        ok = hwm <= limit
        rows.append(("peak RSS, 100 MB captured + frame", f"{hwm / MB:.1f} MB", "100 MB", "100 MB",
                     f"{hwm / (100 * MB):.2f}×", "≤ 1.25× + 20 MB", "PASS" if ok else "FAIL"))
    else:
        rows.append(("peak RSS, 100 MB captured + frame", "-", "100 MB", "100 MB", "-", "≤ 1.25× + 20 MB",
                     "ERROR: not measured"))

    for figure, name in INDEX_RATES:
        r = timed.get(name)
        if not r or r[0] != "ok" or "bytes" not in r[1]:
            rows.append((figure, "-", "", "", "", f"≤ {NS_PER_BYTE:g} ns/B + {NS_PER_LINE:g} ns/line",
                         "ERROR: not measured"))
            continue
        ns, size, lines = r[1]["time"], r[1]["bytes"], r[1]["lines"]
        ok = ns <= NS_PER_BYTE * size + NS_PER_LINE * lines
        rate = f"{ns / size:.3f} ns/B" + (f", {ns / lines:.2f} ns/line" if lines > 1 else "")
        rows.append((figure, rate, "", "", "", f"≤ {NS_PER_BYTE:g} ns/B + {NS_PER_LINE:g} ns/line",
                     "PASS" if ok else "FAIL"))

    for figure, name in SLICED:
        r = timed.get(name)
        rows.append(frame_row(figure, r[1] if r and r[0] == "ok" else None, show_time, "settled_ns"))

    empty = load(os.path.join(results_dir, "peak_rss_empty.json"))
    if empty:
        hwm = empty["search_kb"] * 1024
        size = empty["bytes"]
        limit = 1.1 * size + 32 * MB
        ok = hwm <= limit
        rows.append(("peak RSS, 128 MiB of empty lines + frames", f"{hwm / MB:.1f} MB", "bytes",
                     f"{size / MB:.1f} MB", f"{hwm / size:.2f}×", "≤ 1.1× + 32 MB", "PASS" if ok else "FAIL"))
    else:
        rows.append(("peak RSS, 128 MiB of empty lines + frames", "-", "bytes", "-", "-", "≤ 1.1× + 32 MB",
                     "ERROR: not measured"))

    idle = load(os.path.join(results_dir, "idle_cpu.json"))
    if idle:
        share = idle["cpu_seconds"] / idle["wall_seconds"]
        ok = share <= 0.005
        rows.append(("idle CPU, 100 MB shown, pty", f"{idle['cpu_seconds'] * 1000:.0f} ms",
                     "wall time", f"{idle['wall_seconds']:.1f} s", f"{share * 100:.2f}%", "≤ 0.5%",
                     "PASS" if ok else "FAIL"))
    else:
        rows.append(("idle CPU, 100 MB shown, pty", "-", "wall time", "-", "-", "≤ 0.5%", "ERROR: not measured"))

    wrap = load(os.path.join(results_dir, "wrap_latency.json"))
    wrap_figure = 'key "u" + frame, 512 MiB of empty lines, pty'
    if wrap and "wrap_on_max_ms" in wrap:
        longest = wrap["wrap_on_max_ms"]
        rows.append((wrap_figure, f"{longest:.2f} ms", "rows counted", f"{wrap['counted_ms'] / 1000:.2f} s",
                     f"{wrap['presses']} presses", f"≤ {WRAP_KEY_LIMIT_MS} ms",
                     "PASS" if longest <= WRAP_KEY_LIMIT_MS else "FAIL"))
    else:
        why = wrap.get("error", "not measured") if wrap else "not measured"
        rows.append((wrap_figure, "-", "", "", "", f"≤ {WRAP_KEY_LIMIT_MS} ms", "ERROR: " + why))

    rows += live_rows.target_rows(results_dir, show_time)
    rows += search_rows.target_rows(timed, show_time)
    rows += scale_rows.target_rows(results_dir)
    rows += pin_rows.target_rows(results_dir)

    for figure, name in FULL_PANE:
        r = timed.get(name)
        if r and r[0] == "ok" and "full_pane_ns" in r[1]:
            value, ref = r[1]["time"], r[1]["full_pane_ns"]
            rows.append((figure, show_time(value), "same, 8 KB", show_time(ref), f"{value / ref:.2f}×", "", "info"))
    for figure, name, ref_label in PAIRED_INFO:
        r = timed.get(name)
        if r and r[0] == "ok" and "reference_ns" in r[1]:
            value, ref = r[1]["time"], r[1]["reference_ns"]
            rows.append((figure, show_time(value), ref_label, show_time(ref), f"{value / ref:.2f}×", "", "info"))
    for figure, name, ref_label in FIRST_RUN:
        r = timed.get(name)
        if r and r[0] == "ok" and "first_reference_ns" in r[1]:
            value, ref = r[1]["first_ns"], r[1]["first_reference_ns"]
            rows.append((figure, show_time(value), ref_label, show_time(ref), f"{value / ref:.2f}×", "", "info"))
    for figure, name in INFO:
        r = timed.get(name)
        value = show_time(r[1]["time"]) if r and r[0] == "ok" else "-"
        rows.append((figure, value, "", "", "", "", "info"))
    if empty:
        rows.append(("line index of 128 MiB of empty lines", f"{empty['index_bytes'] / 1e3:.0f} kB", "", "", "",
                     "", "info"))
    if peak:
        rows.append(("line index of 100 MB of log lines", f"{peak['index_bytes'] / 1e3:.0f} kB", "", "", "", "",
                     "info"))
        rows.append(("peak RSS after capture only", f"{peak['capture_kb'] * 1024 / MB:.1f} MB", "", "", "", "",
                     "info"))
        rows.append(("peak RSS after wrap + search frames", f"{peak['search_kb'] * 1024 / MB:.1f} MB", "", "", "",
                     "", "info"))
    if idle and idle.get("scheduled_seconds", -1) >= 0:
        rows.append(("idle CPU, to the ns (schedstat)", f"{idle['scheduled_seconds'] * 1000:.1f} ms", "", "", 
                     f"{idle['scheduled_seconds'] / idle['wall_seconds'] * 100:.3f}%", "", "info"))
    if idle:
        rows.append(("vurn start to first frame, 100 MB", f"{idle['startup_seconds']:.2f} s", "", "", "", "",
                     "info"))

    rows += live_rows.info_rows(results_dir, timed, show_time)
    rows += search_rows.info_rows(timed, show_time)
    rows += pin_rows.info_rows(results_dir)
    rows += scale_rows.info_rows(results_dir)

    header = ("figure", "measured", "reference", "ref. measured", "ratio", "target", "result")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))
    passed = sum(1 for r in rows if r[6] == "PASS")
    failures = sum(1 for r in rows if r[6] == "FAIL")
    errors = sum(1 for r in rows if r[6].startswith("ERROR"))
    print(f"\n{passed} passed, {failures} failed" + (f", {errors} not measured" if errors else ""))
    return 2 if errors else 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
