"""The tick rule of every raylume picture, as raylume_psf's (analysis/ticks.h)
has it; both follow the table of cases in tests/data/ticks.csv."""

import math

# A label per tick must stay readable.
MOST_TICKS = 12


def nice_step(span, target=5):
    """A step of 1, 2 or 5 times a power of ten giving about `target` ticks
    over the span; 0 when the span is no positive finite number, or too small
    to divide."""
    if not math.isfinite(span):
        return 0.0
    raw = span / target
    if not (raw > 0 and math.isfinite(raw)):
        return 0.0
    power = 10.0 ** math.floor(math.log10(raw))
    if not power > 0:
        return 0.0
    for m in (1.0, 2.0, 5.0):
        if m * power >= raw:
            return m * power
    return 10.0 * power


def ticks_between(lo, hi):
    """(values, step): whole multiples of a nice step from lo to hi, never
    more than a dozen; otherwise the two ends, or the one value when they are
    equal."""
    step = nice_step(hi - lo)
    if step > 0:
        first, last = math.ceil(lo / step), math.floor(hi / step)
        if 0 <= last - first <= MOST_TICKS:
            # float(first + i) is the double C++ adds up to: the same values.
            return [float(first + i) * step for i in range(last - first + 1)], step
    if hi == lo:
        return [lo], 0.0
    return [lo, hi], hi - lo


def tick_label(value, step):
    """As many decimals as the step needs for steps from 1e-4 to 1e5, two
    significant digits beyond; within a millionth of a (finite) step of zero
    is zero."""
    if math.isfinite(step) and abs(value) < step * 1e-6:
        value = 0.0
    if 1e-4 <= step < 1e5:
        # 1e-9 keeps a step of exactly 0.1 from asking for two decimals.
        decimals = max(0, int(-math.floor(math.log10(step) + 1e-9)))
        return f"{value:.{decimals}f}"
    return f"{value:.2g}"
