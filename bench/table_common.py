"""What the modules that make rows of the bench table share: reading a
result file, and the last column of a row."""

import json


def load(path):
    """The JSON in `path`, or None when it is missing or not whole."""
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def verdict(ok):
    return "PASS" if ok else "FAIL"


def not_measured(figure, reference, target, why):
    return (figure, "-", reference, "-", "-", target, "ERROR: " + why)


# No single frame may take longer than this.
FRAME_LIMIT_MS = 20
FRAME_TARGET = f"≤ {FRAME_LIMIT_MS} ms"


def frame_row(figure, values, show_time, total, why="not measured"):
    """The longest frame of a run of frames: `values` holds it
    (longest_frame_ns), the number of frames and their whole time under the
    key `total`; None when it was not measured, for the reason `why`."""
    if not values or "longest_frame_ns" not in values:
        return (figure, "-", "", "", "", FRAME_TARGET, "ERROR: " + why)
    longest = values["longest_frame_ns"]
    return (figure, show_time(longest), "all frames", show_time(values[total]), f"{values['frames']:.0f} frames",
            FRAME_TARGET, verdict(longest <= FRAME_LIMIT_MS * 1e6))
