"""Rows of the table for the search near the limit, from the summary of
timed.json that bench_table.py makes: 500 MB of log text searched as the
loop does it (the keys of the prompt, then frames until the search ends),
each next to one thread's memmem scan of the same bytes; the longest frame
on two threads; and, as information, the same typed a key at a time, on one
thread, grep -c -i, the frames and the size of the match list.

Rows are tuples of (figure, measured, reference, ref. measured, ratio,
target, result), as bench_table.py prints them."""

from table_common import frame_row, not_measured, verdict

MEMMEM = "memmem line count, 1 thread"

# counters of the search benchmarks that bench_table.py keeps besides times
COUNTS = {"matches", "match_bytes"}

# figure, benchmark, target ratio to memmem
TARGETS = [
    ('key "t" + frames, 500 MB log (6 M lines match)', "search_keys/t", 1.0),
    ('"timeout" typed at once + frames, 500 MB', "search_keys/timeout", 2.0),
    ('"straße" typed at once + frames, 500 MB', "search_keys/strasse", 3.0),
]

# the longest frame of a search when the pool has two threads
FRAMES = [
    ('longest frame, "t" at once, 2 threads', "search_keys/t_two_threads"),
    ('longest frame, "timeout" a key at a time, 2 threads', "search_keys/timeout_by_key_two_threads"),
]

# shown as information, next to memmem
INFO = [
    ('"timeout" a key at a time, frames between', "search_keys/timeout_by_key"),
    ('"timeout" at once, search on 1 thread', "search_keys/timeout_one_thread"),
    ('"t" at once, search on 2 threads', "search_keys/t_two_threads"),
]

# a key, with its frame, while one line of 40 MB is searched
KEY_FRAMES = [
    ('key + frame during the search of one 40 MB line, "straßen"', "search_keys/long_line"),
]
KEY_FRAME_LIMIT_MS = 16

ALL = [name for _, name, _ in TARGETS] + [name for _, name in INFO]


def measured(timed, name):
    r = timed.get(name)
    if not r:
        return None, "not measured"
    if r[0] != "ok":
        return None, r[1]
    if "reference_ns" not in r[1]:
        return None, "no reference measured"
    return r[1], None


def ratio_text(ratio):
    return f"{ratio:.2f}×" if ratio < 100 else f"{ratio:.0f}×"


def target_rows(timed, show_time):
    """The rows with a target. `show_time` is bench_table's way of writing
    nanoseconds."""
    rows = []
    for figure, name, limit in TARGETS:
        values, why = measured(timed, name)
        if not values:
            rows.append(not_measured(figure, MEMMEM, f"≤ {limit:g}×", why))
            continue
        ratio = values["time"] / values["reference_ns"]
        rows.append((figure, show_time(values["time"]), MEMMEM, show_time(values["reference_ns"]),
                     ratio_text(ratio), f"≤ {limit:g}×", verdict(ratio <= limit)))
    for figure, name in FRAMES:
        values, why = measured(timed, name)
        rows.append(frame_row(figure, values, show_time, "time", why or "not measured"))
    for figure, name in KEY_FRAMES:
        r = timed.get(name)
        target = f"≤ {KEY_FRAME_LIMIT_MS} ms"
        if not r or r[0] != "ok" or "longest_key_ns" not in r[1]:
            rows.append(not_measured(figure, "", target, r[1] if r and r[0] != "ok" else "not measured"))
            continue
        longest = r[1]["longest_key_ns"]
        rows.append((figure, show_time(longest), "longest frame", show_time(r[1]["longest_frame_ns"]),
                     f"{r[1]['frames']:.0f} frames", target, verdict(longest <= KEY_FRAME_LIMIT_MS * 1e6)))
    return rows


def info(figure, value, reference="", ref_value="", ratio=""):
    return (figure, value, reference, ref_value, ratio, "", "info")


def info_rows(timed, show_time):
    """Information without a target."""
    rows = []
    for figure, name in INFO:
        values, _ = measured(timed, name)
        if values:
            rows.append(info(figure, show_time(values["time"]), MEMMEM, show_time(values["reference_ns"]),
                             ratio_text(values["time"] / values["reference_ns"])))
    for name in ALL:
        values, _ = measured(timed, name)
        if not values:
            continue
        label = name.split("/", 1)[1]
        if "grep_ns" in values:
            rows.append(info(f"  {label}: grep -c -i, same count", show_time(values["grep_ns"]), "search",
                             show_time(values["time"]), ratio_text(values["time"] / values["grep_ns"])))
        if "longest_frame_ns" in values:
            rows.append(info(f"  {label}: frames, longest", f"{values['frames']:.0f}, "
                             f"{show_time(values['longest_frame_ns'])}"))
        if values.get("matches", 0) > 0 and "match_bytes" in values:
            rows.append(info(f"  {label}: match list", f"{values['match_bytes'] / 1e6:.2f} MB",
                             "matching lines", f"{values['matches']:,.0f}",
                             f"{values['match_bytes'] / values['matches']:.1f} B each"))
    return rows
