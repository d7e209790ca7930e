#pragma once

#include <cmath>

namespace raylume {

// sqrt(x^2 + y^2): the very double glibc's hypot (2.35 and later, on x86-64)
// returns, on every input, at a fraction of its cost on the Newton searches'
// hot path (each round of each search needs the ray's distance from the
// axis). Over the range where no step can overflow or lose bits below the
// smallest normal double, it is the rounded square root corrected by the
// residual of its square (Borges' correction, without a fused multiply-add,
// as that library takes it), both corrections formed and one kept, so that
// the choice between them is not a branch on the data; outside that range,
// and for zero, infinities and NaNs, it is the library's call. Being inline
// arithmetic, it gives the same double on every machine, where libraries
// that fuse the multiply-add differ in the last bit.
inline double radial_distance(double x, double y) {
  const double fx = std::fabs(x);
  const double fy = std::fabs(y);
  const double ax = fx < fy ? fy : fx;  // the larger
  const double ay = fx < fy ? fx : fy;
  if (!(ax <= 0x1p500) || !(ay >= 0x1p-400)) return std::hypot(x, y);
  if (ay <= ax * 0x1p-54) return ax + ay;  // the smaller is below half an ulp of the larger
  const double h = std::sqrt(ax * ax + ay * ay);
  // The residual h^2 - (ax^2 + ay^2), as two terms exact enough to correct
  // h by; which pair depends on whether h lies within twice the smaller.
  const double delta_y = h - ay;
  const double delta_x = h - ax;
  const double t1_y = ax * (2.0 * delta_y - ax);
  const double t2_y = (delta_y - 2.0 * (ax - ay)) * delta_y;
  const double t1_x = 2.0 * delta_x * (ax - 2.0 * ay);
  const double t2_x = (4.0 * delta_x - ay) * ay + delta_x * delta_x;
  const bool near_y = h <= 2.0 * ay;
  const double residual = near_y ? t1_y + t2_y : t1_x + t2_x;
  return h - residual / (2.0 * h);
}

}  // namespace raylume
