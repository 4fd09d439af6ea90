#!/usr/bin/env python3
"""Turns the raw results in a bench-results directory into the one table.

Exit status: 0 when every target passes, 1 when one fails, 2 when a figure
could not be measured."""

import json
import os
import re
import sys

MB = 1_000_000

# figure, measured, reference, target ratio
TIMED = [
    ("draw_frame, nowrap", "frame/nowrap/100MB", "frame/nowrap/1KB", 1.5),
    ("draw_frame, wrap", "frame/wrap/100MB", "frame/wrap/1KB", 1.5),
    ('draw_frame, query "req"', "frame/query/100MB", "frame/query/1KB", 1.5),
    ('draw_frame, wrap + query "req"', "frame/wrap_query/100MB", "frame/wrap_query/1KB", 1.5),
    ('key "j" + frame', "key_frame/j/100MB", "key_frame/j/1KB", 1.5),
    ('key "G" + frame', "key_frame/G/100MB", "key_frame/G/1KB", 1.5),
    ("key PageDown + frame", "key_frame/PageDown/100MB", "key_frame/PageDown/1KB", 1.5),
    ('recompute_matches "Error", ASCII', "search/ascii/100MB", "grep/ascii/100MB", 1.5),
    ('recompute_matches "Error", mixed', "search/mixed/100MB", "grep/mixed/100MB", 2.0),
    ("compute_upto, 400 MB written", "capture/400MB", "direct/head_cat/400MB", 1.2),
    ("compute_upto, true", "capture/true", "direct/true", 1.1),
]

REFERENCE_LABELS = {
    "frame/": "same, 1 KB",
    "key_frame/": "same, 1 KB",
    "grep/": "grep -c -i",
    "direct/head_cat/400MB": "sh head|cat",
    "direct/true": "spawn sh -c true",
}

# the same frames against a text that fills the pane: information only
FULL_PANE = [
    ("draw_frame, nowrap, vs. 8 KB (full pane)", "frame/nowrap/100MB", "frame/nowrap/8KB"),
    ("draw_frame, wrap, vs. 8 KB", "frame/wrap/100MB", "frame/wrap/8KB"),
    ('draw_frame, query, vs. 8 KB', "frame/query/100MB", "frame/query/8KB"),
    ('draw_frame, wrap + query, vs. 8 KB', "frame/wrap_query/100MB", "frame/wrap_query/8KB"),
]

# shown as information, without a target
INFO = [
    ("first frame, nowrap (line index)", "first_frame/nowrap/100MB"),
    ("first frame, wrap (line + wrap index)", "first_frame/wrap/100MB"),
    ('recompute_matches after new bytes, ASCII', "search_cold/ascii/100MB"),
    ('recompute_matches after new bytes, mixed', "search_cold/mixed/100MB"),
]

UNIT_NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def base_name(name):
    return re.sub(r"/(min_time|iterations|repeats):[^/]*|/manual_time|/real_time", "", name)


def timed_results(results_dir):
    """Time of each benchmark in ns: the best of its repetitions, the one
    least disturbed by whatever else the machine was doing."""
    report = load(os.path.join(results_dir, "timed.json")) or {}
    found = {}
    for b in report.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        name = base_name(b.get("run_name", b["name"]))
        if b.get("error_occurred"):
            found[name] = ("error", b.get("error_message", "failed"))
            continue
        ns = b["real_time"] * UNIT_NS[b.get("time_unit", "ns")]
        previous = found.get(name)
        if previous is None or (previous[0] == "ok" and ns < previous[1]):
            found[name] = ("ok", ns)
    return found


def show_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def reference_label(name):
    for prefix, label in REFERENCE_LABELS.items():
        if name.startswith(prefix):
            return label
    return name


def main():
    results_dir = sys.argv[1]
    timed = timed_results(results_dir)
    rows = []  # figure, value, reference, ref value, ratio, target, result
    failed = missing = False

    for figure, name, ref, limit in TIMED:
        a, b = timed.get(name), timed.get(ref)
        if not a or not b or a[0] != "ok" or b[0] != "ok":
            why = next((r[1] for r in (a, b) if r and r[0] == "error"), "not measured")
            rows.append((figure, "-", reference_label(ref), "-", "-", f"≤ {limit:g}×", "ERROR: " + why))
            missing = True
            continue
        ratio = a[1] / b[1]
        ok = ratio <= limit
        failed |= not ok
        rows.append((figure, show_time(a[1]), reference_label(ref), show_time(b[1]), f"{ratio:.2f}×",
                     f"≤ {limit:g}×", "PASS" if ok else "FAIL"))

    peak = load(os.path.join(results_dir, "peak_rss.json"))
    if peak:
        hwm = peak["frame_kb"] * 1024
        limit = 1.25 * 100 * MB + 20 * MB
        ok = hwm <= limit
        failed |= not ok
        rows.append(("peak RSS, 100 MB captured + frame", f"{hwm / MB:.1f} MB", "100 MB", "100 MB",
                     f"{hwm / (100 * MB):.2f}×", "≤ 1.25× + 20 MB", "PASS" if ok else "FAIL"))
    else:
        rows.append(("peak RSS, 100 MB captured + frame", "-", "100 MB", "100 MB", "-", "≤ 1.25× + 20 MB",
                     "ERROR: not measured"))
        missing = True

    idle = load(os.path.join(results_dir, "idle_cpu.json"))
    if idle:
        share = idle["cpu_seconds"] / idle["wall_seconds"]
        ok = share <= 0.005
        failed |= not ok
        rows.append(("idle CPU, 100 MB shown, pty", f"{idle['cpu_seconds'] * 1000:.0f} ms",
                     "wall time", f"{idle['wall_seconds']:.1f} s", f"{share * 100:.2f}%", "≤ 0.5%",
                     "PASS" if ok else "FAIL"))
    else:
        rows.append(("idle CPU, 100 MB shown, pty", "-", "wall time", "-", "-", "≤ 0.5%", "ERROR: not measured"))
        missing = True

    for figure, name, ref in FULL_PANE:
        a, b = timed.get(name), timed.get(ref)
        if a and b and a[0] == b[0] == "ok":
            rows.append((figure, show_time(a[1]), "same, 8 KB", show_time(b[1]), f"{a[1] / b[1]:.2f}×", "", "info"))
    for figure, name in INFO:
        r = timed.get(name)
        value = show_time(r[1]) if r and r[0] == "ok" else "-"
        rows.append((figure, value, "", "", "", "", "info"))
    if peak:
        rows.append(("peak RSS after capture only", f"{peak['capture_kb'] * 1024 / MB:.1f} MB", "", "", "", "",
                     "info"))
        rows.append(("peak RSS after wrap + search frames", f"{peak['search_kb'] * 1024 / MB:.1f} MB", "", "", "",
                     "", "info"))
    if idle:
        rows.append(("vurn start to first frame, 100 MB", f"{idle['startup_seconds']:.2f} s", "", "", "", "",
                     "info"))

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
    return 2 if missing else 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
