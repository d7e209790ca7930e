#include "analysis/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace raylume {

double nice_step(double span, int target) {
  const double raw = span / target;
  if (!(raw > 0.0) || !std::isfinite(raw)) return 0.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  if (!(power > 0.0)) return 0.0;
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10.0 * power;
}

Ticks ticks_between(double lo, double hi) {
  // A dozen ticks at most: a label per tick must stay readable.
  constexpr double kMostTicks = 12.0;
  const double step = nice_step(hi - lo, 5);
  if (step > 0.0) {
    const double first = std::ceil(lo / step);
    const double last = std::floor(hi / step);
    const double count = last - first;
    if (count >= 0.0 && count <= kMostTicks) {
      // Counted in whole steps, not by adding 1 to first: beyond 2^53 that
      // sum would stand still.
      Ticks ticks{{}, step};
      for (int i = 0; i <= static_cast<int>(count); ++i) ticks.values.push_back((first + i) * step);
      return ticks;
    }
  }
  if (hi == lo) return {{lo}, 0.0};
  return {{lo, hi}, hi - lo};
}

std::string tick_label(double value, double step) {
  char text[32];
  // The rounding of k * step about zero, not a value of its own.
  if (std::isfinite(step) && std::fabs(value) < step * 1e-6) value = 0.0;
  if (step >= 1e-4 && step < 1e5) {
    // 1e-9 keeps a step of exactly 0.1 from asking for two decimals.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  } else {
    std::snprintf(text, sizeof text, "%.2g", value);
  }
  return text;
}

}  // namespace raylume
