"""Rows of the table for vurn while a step runs, from a bench-results
directory: CPU while a step that writes nothing runs (running_cpu.json),
the key response while a step streams next to the same with a step that
has finished (key_latency.json), and, as information, how the capture with
the pane live spent its time (timed.json).

Rows are tuples of (figure, measured, reference, ref. measured, ratio,
target, result), as bench_table.py prints them."""

import os

from table_common import load, not_measured, verdict

KEY_RATIO_LIMIT = 2.0
KEY_MS_LIMIT = 50.0
RUNNING_CPU_LIMIT = 0.01

KEY_FIGURE = "key response while a step streams, median"
KEY_TARGET = f"≤ {KEY_RATIO_LIMIT:g}× and < {KEY_MS_LIMIT:g} ms"
CPU_FIGURE = "CPU while a step runs (sleep 30), pty"
CPU_TARGET = f"≤ {RUNNING_CPU_LIMIT * 100:g}%"


def show_ms(ms, show_time):
    return show_time(ms * 1e6)


def key_row(keys, show_time):
    reference = "same, step finished"
    if not keys:
        return not_measured(KEY_FIGURE, reference, KEY_TARGET, "not measured")
    if "error" in keys:
        return not_measured(KEY_FIGURE, reference, KEY_TARGET, keys["error"])
    if not keys.get("streamed_throughout"):
        return not_measured(KEY_FIGURE, reference, KEY_TARGET, "the step stopped writing during the presses")
    streaming, idle = keys["streaming_median_ms"], keys["idle_median_ms"]
    ratio = streaming / idle
    ok = ratio <= KEY_RATIO_LIMIT and streaming < KEY_MS_LIMIT
    return (KEY_FIGURE, show_ms(streaming, show_time), reference, show_ms(idle, show_time), f"{ratio:.2f}×" if ratio < 100 else f"{ratio:.0f}×",
            KEY_TARGET, verdict(ok))


def cpu_row(cpu):
    if not cpu:
        return not_measured(CPU_FIGURE, "wall time", CPU_TARGET, "not measured")
    if not cpu.get("still_running"):
        return not_measured(CPU_FIGURE, "wall time", CPU_TARGET, "the step ended during the measurement")
    share = cpu["cpu_seconds"] / cpu["wall_seconds"]
    return (CPU_FIGURE, f"{cpu['cpu_seconds'] * 1000:.0f} ms", "wall time", f"{cpu['wall_seconds']:.1f} s",
            f"{share * 100:.2f}%", CPU_TARGET, verdict(share <= RUNNING_CPU_LIMIT))


def target_rows(results_dir, show_time):
    """The rows with a target. `show_time` is bench_table's way of writing
    nanoseconds."""
    return [cpu_row(load(os.path.join(results_dir, "running_cpu.json"))),
            key_row(load(os.path.join(results_dir, "key_latency.json")), show_time)]


def live_capture_frames(results_dir):
    """Frames drawn per live capture, from the benchmark's counter."""
    report = load(os.path.join(results_dir, "timed.json")) or {}
    counts = [b["frames"] for b in report.get("benchmarks", [])
              if b.get("run_name", b.get("name", "")).startswith("live_capture/") and "frames" in b]
    return sum(counts) / len(counts) if counts else None


def info(figure, value, ratio=""):
    return (figure, value, "", "", ratio, "", "info")


def info_rows(results_dir, timed, show_time):
    """Information without a target. `timed` is bench_table's summary of
    timed.json."""
    rows = []
    live = timed.get("live_capture/400MB")
    frames = live_capture_frames(results_dir)
    if live and live[0] == "ok" and "drawing_ns" in live[1] and frames:
        drawing, total = live[1]["drawing_ns"], live[1]["time"]
        rows.append(info(f"capture with the pane live: drawing {frames:.0f} frames", show_time(drawing),
                         f"{drawing / total * 100:.0f}% of run"))
    keys = load(os.path.join(results_dir, "key_latency.json"))
    if keys and "error" not in keys:
        def pair(first, second):
            return f"{show_ms(keys[first], show_time)} / {show_ms(keys[second], show_time)}"

        for name, label in (("streaming", "while streaming"), ("idle", "step finished")):
            rows.append(info(f"key response {label}, p90 / max", pair(name + "_p90_ms", name + "_max_ms")))
        rows.append(info("key response while streaming, wrap on / off medians",
                         pair("streaming_wrap_on_median_ms", "streaming_wrap_off_median_ms")))
        rows.append(info("stream during the presses, lines",
                         f"{keys['stream_lines_first']:,} → {keys['stream_lines_last']:,}",
                         f"{keys['seconds']:.1f} s"))
    cpu = load(os.path.join(results_dir, "running_cpu.json"))
    if cpu and cpu.get("scheduled_seconds", -1) >= 0:
        rows.append(info("CPU while a step runs, to the ns (schedstat)", f"{cpu['scheduled_seconds'] * 1000:.1f} ms",
                         f"{cpu['scheduled_seconds'] / cpu['wall_seconds'] * 100:.3f}%"))
    return rows
