"""The field angles of a sweep, and the focal-plane positions of a
through-focus series."""

import math

from .errors import usage_error

MOST_ANGLES = 1000
MOST_FOCUS_POSITIONS = 1000


def evenly(start, to, step, most, what, noun):
    """start, start + step, ... up to to: at most `most` values, each rounded
    to 10 decimals so that 0.1 * 3 is the 0.3 the user means."""
    span = (to - start) / step
    if not math.isfinite(span) or round(span) + 1 > most:
        raise usage_error(f"{what} give more than {most} {noun}")
    return [round(start + i * step, 10) for i in range(int(round(span)) + 1)]


def angle_list(options):
    """The angles in order, from --angles or from --from, --to and --step;
    refuses a repeated angle and more than MOST_ANGLES of them."""
    if options.angles is not None:
        angles = list(options.angles)
    else:
        if options.start > options.to:
            raise usage_error(f"--from ({options.start:g}) must not lie above --to ({options.to:g})")
        angles = evenly(options.start, options.to, options.step, MOST_ANGLES, "--from, --to and --step", "angles")
    if len(angles) > MOST_ANGLES:
        raise usage_error(f"at most {MOST_ANGLES} angles")
    for angle in angles:
        # The beam comes from above: raylume_trace takes field angles below 90 degrees either way.
        if not -90 < angle < 90:
            raise usage_error(f"the angle {angle:g} lies beyond 90 degrees from the axis")
    seen = set()
    for angle in angles:
        if angle in seen:
            raise usage_error(f"the angle {angle:g} is given twice")
        seen.add(angle)
    return angles


def focus_positions(options):
    """The focal-plane heights of --through-focus FROM,TO,STEP, in order; at
    most MOST_FOCUS_POSITIONS of them, none repeated (a step below the
    rounding)."""
    start, to, step = options.through_focus
    positions = evenly(start, to, step, MOST_FOCUS_POSITIONS, "--through-focus: FROM, TO and STEP",
                       "focal-plane positions")
    if len(set(positions)) != len(positions):
        raise usage_error("--through-focus: STEP is below 1e-10 m, to which the heights are rounded")
    return positions
