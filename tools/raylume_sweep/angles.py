"""The field angles of a sweep."""

import math

from .errors import usage_error

MOST_ANGLES = 1000


def angle_list(options):
    """The angles in order, from --angles or from --from, --to and --step;
    refuses a repeated angle and more than MOST_ANGLES of them."""
    if options.angles is not None:
        angles = list(options.angles)
    else:
        if options.start > options.to:
            raise usage_error(f"--from ({options.start:g}) must not lie above --to ({options.to:g})")
        span = (options.to - options.start) / options.step
        if not math.isfinite(span) or span >= MOST_ANGLES:
            raise usage_error(f"--from, --to and --step give more than {MOST_ANGLES} angles")
        # Rounded to 10 decimals, so that 0.1 * 3 is the 0.3 the user means.
        angles = [round(options.start + i * options.step, 10) for i in range(int(round(span)) + 1)]
    if len(angles) > MOST_ANGLES:
        raise usage_error(f"at most {MOST_ANGLES} angles")
    seen = set()
    for angle in angles:
        if angle in seen:
            raise usage_error(f"the angle {angle:g} is given twice")
        seen.add(angle)
    return angles
