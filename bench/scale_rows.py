"""Rows of the table for big streams as the real program runs them in a
pty, from a bench-results directory (see scale_probes.sh): the peak memory
for each shape of line and at the output limit (pty_rss_*.json), the time
from start to a step's whole result next to a reference measured in the
same rounds (first_frame_*.json), and from the shell's key to vurn's first
frame next to vurn started directly (first_frame_key_*.json), and idle CPU at 400x150
(idle_cpu_large_*.json).

Rows are tuples of (figure, measured, reference, ref. measured, ratio,
target, result), as bench_table.py prints them."""

import os

from table_common import load, not_measured, verdict

MB = 1_000_000

RSS_FACTOR = 1.1
RSS_SLACK = 32 * MB
RSS_TARGET = f"≤ {RSS_FACTOR:g}× + {RSS_SLACK // MB} MB"

# file suffix, what was captured
RSS_SHAPES = [
    ("yes", "yes output, 128 MiB"),
    ("empty", "empty lines, 128 MiB"),
    ("seq", "seq output, 128 MiB"),
    ("log100", "100-byte log lines, 128 MiB"),
    ("one_line", "one 100 MB line"),
    ("limit", "yes '' to the 512 MiB limit"),
]

# file suffix, figure, reference, target ratio
FIRST_FRAMES = [
    ("yes", "yes | head -c 400000000, start to done, pty", "sh -c '… | wc -l'", 2.0),
    ("seq", 'seq 10000000, start to "10000000 lines", pty', "seq 10000000 | wc -l", 2.0),
    ("cat", "cat of a 500 MB log, start to its line count, pty", "minimal reader of cat", 1.3),
    ("key_bash", "Alt+J in bash to vurn's first frame, pty", "vurn 'same line' started", 1.2),
    ("key_zsh", "Alt+J in zsh to vurn's first frame, pty", "vurn 'same line' started", 1.2),
    ("key_fish", "Alt+J in fish to vurn's first frame, pty", "vurn 'same line' started", 1.2),
]

IDLE_LIMIT = 0.001
IDLE_TARGET = f"≤ {IDLE_LIMIT * 100:g}%"
# file suffix, what is shown
IDLE_CASES = [
    ("text", "100 MB text"),
    ("binary", "50 MB from /dev/urandom"),
]


def stages(rss):
    return [rss[name] for name in ("shown", "wrap", "search")]


def rss_row(name, label, rss):
    figure = f"peak RSS in a pty, {label} + wrap + search"
    if not rss:
        return not_measured(figure, "bytes", RSS_TARGET, "not measured")
    if "error" in rss:
        return not_measured(figure, "bytes", RSS_TARGET, rss["error"])
    size = rss["bytes"]
    peak = max(stage["peak_kb"] for stage in stages(rss)) * 1024
    ok = peak <= RSS_FACTOR * size + RSS_SLACK and rss["quit_cleanly"]
    if name == "limit":
        ok = ok and rss["limit_reached"]
    # A stage whose frames still had work when the peak was read (see the
    # "frames settled" rows): what is left is summing up lines, which adds
    # little memory, so the peak stands; the mark says it was read early.
    busy = not all(stage["settled"] for stage in stages(rss))
    measured = f"{peak / MB:.1f} MB" + (" (frames busy)" if busy else "")
    return (figure, measured, "bytes", f"{size / MB:.1f} MB", f"{peak / size:.2f}×", RSS_TARGET,
            verdict(ok))


def first_frame_row(name, figure, reference, limit, run):
    target = f"≤ {limit:g}×"
    if not run:
        return not_measured(figure, reference, target, "not measured")
    if "error" in run:
        return not_measured(figure, reference, target, run["error"])
    ratio = run["seconds"] / run["reference_seconds"]
    return (figure, f"{run['seconds']:.3f} s", reference, f"{run['reference_seconds']:.3f} s",
            f"{ratio:.2f}×", target, verdict(ratio <= limit))


def idle_row(label, idle):
    figure = f"idle CPU at 400x150, {label} shown (schedstat)"
    if not idle:
        return not_measured(figure, "wall time", IDLE_TARGET, "not measured")
    if idle.get("scheduled_seconds", -1) < 0:
        return not_measured(figure, "wall time", IDLE_TARGET, "no schedstat")
    share = idle["scheduled_seconds"] / idle["wall_seconds"]
    return (figure, f"{idle['scheduled_seconds'] * 1000:.1f} ms", "wall time", f"{idle['wall_seconds']:.1f} s",
            f"{share * 100:.3f}%", IDLE_TARGET, verdict(share <= IDLE_LIMIT))


def target_rows(results_dir):
    """The rows with a target."""
    def result(name):
        return load(os.path.join(results_dir, name))

    rows = [rss_row(name, label, result(f"pty_rss_{name}.json")) for name, label in RSS_SHAPES]
    rows += [first_frame_row(name, figure, reference, limit, result(f"first_frame_{name}.json"))
             for name, figure, reference, limit in FIRST_FRAMES]
    rows += [idle_row(label, result(f"idle_cpu_large_{name}.json")) for name, label in IDLE_CASES]
    return rows


def info(figure, value, ratio=""):
    return (figure, value, "", "", ratio, "", "info")


def settle_text(stage):
    if stage["settled"]:
        return f"{stage['settled_seconds'] - stage['shown_seconds']:.1f} s"
    return f"busy after {stage['settled_seconds'] - stage['shown_seconds']:.1f} s"


def info_rows(results_dir):
    """Information without a target: the peak after each stage, how long
    each stage's frames took to settle, and every round of the first-frame
    figures."""
    rows = []
    for name, label in RSS_SHAPES:
        rss = load(os.path.join(results_dir, f"pty_rss_{name}.json"))
        if not rss or "error" in rss:
            continue
        shown, wrap, search = stages(rss)
        rows.append(info(f"peak RSS in a pty, {label}: shown / wrap / /{rss['query']}",
                         " / ".join(f"{s['peak_kb'] * 1024 / MB:.0f}" for s in (shown, wrap, search)) + " MB"))
        rows.append(info(f"frames settled, {label}: shown / wrap / search",
                         " / ".join(settle_text(s) for s in (shown, wrap, search))))
    for name, figure, _, _ in FIRST_FRAMES:
        run = load(os.path.join(results_dir, f"first_frame_{name}.json"))
        if run and "error" not in run:
            runs = ", ".join(f"{s:.2f}" for s in run["runs"])
            references = ", ".join(f"{s:.2f}" for s in run["reference_runs"])
            rows.append(info(f"{figure}: every round, s", f"{runs} vs. {references}"))
    for name, label in IDLE_CASES:
        idle = load(os.path.join(results_dir, f"idle_cpu_large_{name}.json"))
        if idle and "error" not in idle:
            rows.append(info(f"vurn start to first frame at 400x150, {label}", f"{idle['startup_seconds']:.2f} s",
                             "" if idle.get("frames_settled", True) else "frames still busy"))
    return rows
