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
