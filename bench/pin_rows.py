"""Rows of the table for a pinned step, from a bench-results directory (see
run_bench.sh): an edit of the step after a pin next to the same commands
run by sh on a file (pin_edit.json), and the peak memory with a 400 MB step
pinned next to the same pipeline without the pin (pin_rss.json), and with an
empty step after the pin, which shows the pinned bytes (pin_empty.json).

Rows are tuples of (figure, measured, reference, ref. measured, ratio,
target, result), as bench_table.py prints them."""

import os

from table_common import load, not_measured, verdict

MB = 1_000_000

EDIT_FIGURE = "edit of the last step after a pinned `sleep 2; seq 1000000`, pty"
EDIT_REFERENCE = "sh: grep 7 < file | sort -n | tail"
EDIT_LIMIT = 1.2

RSS_FIGURE = "peak RSS, 400 MB step pinned, then 2 later steps, pty"
RSS_SLACK = 32 * MB
RSS_TARGET = f"≤ + {RSS_SLACK // MB} MB"


def edit_row(run):
    target = f"≤ {EDIT_LIMIT:g}×"
    if not run:
        return not_measured(EDIT_FIGURE, EDIT_REFERENCE, target, "not measured")
    if "error" in run:
        return not_measured(EDIT_FIGURE, EDIT_REFERENCE, target, run["error"])
    ratio = run["seconds"] / run["reference_seconds"]
    return (EDIT_FIGURE, f"{run['seconds']:.3f} s", EDIT_REFERENCE, f"{run['reference_seconds']:.3f} s",
            f"{ratio:.2f}×", target, verdict(ratio <= EDIT_LIMIT and run["quit_cleanly"]))


EMPTY_FIGURE = "peak RSS, 400 MB step pinned, then an empty step after it, pty"


def added_rss_row(figure, reference, run):
    """What the steps after a pin added to the peak RSS and memfds of the pin alone."""
    if not run:
        return not_measured(figure, reference, RSS_TARGET, "not measured")
    if "error" in run:
        return not_measured(figure, reference, RSS_TARGET, run["error"])
    pinned = run["pinned"]
    after = pinned["after_kb"] * 1024 + pinned["memfd_bytes"]
    before = pinned["before_kb"] * 1024
    added = after - before
    return (figure, f"{after / MB:.1f} MB", reference, f"{before / MB:.1f} MB", f"+{added / MB:.1f} MB",
            RSS_TARGET, verdict(added <= RSS_SLACK))


def rss_row(rss):
    return added_rss_row(RSS_FIGURE, "before the later steps ran", rss)


def empty_row(run):
    return added_rss_row(EMPTY_FIGURE, "the pin alone", run)


def target_rows(results_dir):
    """The rows with a target."""
    return [edit_row(load(os.path.join(results_dir, "pin_edit.json"))),
            rss_row(load(os.path.join(results_dir, "pin_rss.json"))),
            empty_row(load(os.path.join(results_dir, "pin_empty.json")))]


def info_rows(results_dir):
    """The same pipeline's peak memory without the pin."""
    rss = load(os.path.join(results_dir, "pin_rss.json"))
    if not rss or "error" in rss:
        return []
    pinned, unpinned = rss["pinned"], rss["unpinned"]
    with_pin = (pinned["after_kb"] * 1024 + pinned["memfd_bytes"]) / MB
    without = (unpinned["after_kb"] * 1024 + unpinned["memfd_bytes"]) / MB
    return [("peak RSS + memfds, 400 MB step, 2 later steps: pinned vs. not", f"{with_pin:.1f} MB", "no pin",
             f"{without:.1f} MB", f"{with_pin / without:.2f}×", "", "info")]
