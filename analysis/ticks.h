#pragma once

#include <string>
#include <vector>

namespace raylume {

// A span of data values along one axis of a plot, lo below hi.
struct Axis {
  double lo;
  double hi;
};

// A step of 1, 2 or 5 times a power of ten giving about `target` ticks over
// the span; 0 when the span is no positive finite number, or too small to
// divide.
double nice_step(double span, int target);

// The values to mark on an axis and the step between them.
struct Ticks {
  std::vector<double> values;
  double step = 0.0;
};

// Whole multiples of a nice step (about five) from lo to hi; never more than
// a dozen, whatever the span (zero, subnormal or huge): otherwise the two
// ends, or the one value when they are equal. The sweep's pictures
// (tools/raylume_sweep/ticks.py) follow the same rule, checked against the
// same table of cases (tests/data/ticks.csv).
Ticks ticks_between(double lo, double hi);

// A tick's label: as many decimals as the step needs (0.5 -> "0.5", 20 ->
// "20") for steps from 1e-4 to 1e5, two significant digits beyond; a value
// within a millionth of a (finite) step of zero is written as zero.
std::string tick_label(double value, double step);

}  // namespace raylume
