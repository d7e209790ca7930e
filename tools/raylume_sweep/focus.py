"""Finding the focal-plane position where a figure of the spot (its RMS
radius or its containment diameter) is least: a golden-section search over
the focal plane's height, each step a trace and a measurement."""

import math

from .errors import Failure

# The search ends when the least lies within this of a position measured:
# well inside the depth of focus of every telescope traced here.
TOLERANCE_M = 1e-6
# Each new point divides the larger part of the bracket in this ratio, and a
# bracket grows by the golden ratio while the figure keeps falling.
GOLDEN_RATIO = (1 + math.sqrt(5)) / 2
GOLDEN_SECTION = 2 - GOLDEN_RATIO


class NoLeast(Failure):
    """The figure keeps falling up to the edge of the heights allowed."""


def first_step_m(figure_m, focal_length_m, beam_radius_m):
    """A defocus that changes the spot by about its own size: the beam
    converges on the focus with a slope of about beam radius over focal
    length, so a spot of size s grows by s over s times the focal length
    over the radius."""
    slope = abs(beam_radius_m / focal_length_m) if focal_length_m else 0.5
    step = figure_m / slope if slope > 0 and math.isfinite(figure_m) else 0.0
    return max(step, TOLERANCE_M) if math.isfinite(step) else TOLERANCE_M


def least(figure, z0_m, step_m, lowest_m, highest_m):
    """The height between lowest_m and highest_m where figure(z) is least,
    starting at z0_m with a first step of step_m, and the figure there.
    figure may return math.inf (nothing to measure at that height). A least
    that is not found (the figure keeps falling to an edge, or is nowhere
    finite) raises NoLeast."""

    def clamp(z):
        return min(max(z, lowest_m), highest_m)

    # A bracket: heights a and c about b, where the figure is below both.
    fz = figure(z0_m)
    if not math.isfinite(fz):
        raise NoLeast(f"no detected photons at the focal plane ({z0_m:.10g} m) to start from")
    up, down = clamp(z0_m + step_m), clamp(z0_m - step_m)
    f_up = figure(up)
    if f_up < fz:
        a, b, fb = z0_m, up, f_up
    else:
        f_down = figure(down)
        a, b, fb = (z0_m, down, f_down) if f_down < fz else (down, z0_m, fz)
    if b == z0_m:
        c = up
    else:
        # Downhill from a to b: onwards by growing steps until it rises.
        while True:
            c = clamp(b + GOLDEN_RATIO * (b - a))
            if c == b:
                raise NoLeast(f"it keeps falling up to the edge at {c:.10g} m")
            fc = figure(c)
            if fc > fb:
                break
            a, b, fb = b, c, fc
    # Narrow the bracket: a point in its larger part, and the part beyond
    # the higher of the two dropped.
    lo, hi = min(a, c), max(a, c)
    x, fx = b, fb
    while hi - lo > TOLERANCE_M:
        y = x - GOLDEN_SECTION * (x - lo) if x - lo > hi - x else x + GOLDEN_SECTION * (hi - x)
        if y == x:
            break  # the doubles between lo and hi are used up
        fy = figure(y)
        if fy < fx:
            lo, hi = (lo, x) if y < x else (x, hi)
            x, fx = y, fy
        elif y < x:
            lo = y
        else:
            hi = y
    return x, fx
