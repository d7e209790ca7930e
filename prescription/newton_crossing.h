#pragma once

#include <cmath>
#include <optional>

#include "model/geometry.h"
#include "model/radial_distance.h"
#include "model/ray.h"

namespace raylume {

// Newton's search stops when the ray is this close (in metres) to the surface,
// and gives up after this many rounds.
inline constexpr double kNewtonTolerance = 1e-12;
inline constexpr int kNewtonRounds = 24;

// The crossing of a ray (u a unit direction) with the surface of revolution
// z = z0 + height(r), found by Newton's method on the ray parameter from the
// ray's crossing with the plane z = z0 + height(0), and the surface's unit
// normal (+z side) there. `sag(r)` gives the height and the slope dz/dr.
// Nothing when the search fails, leaves (t_min, inf), or the crossing lies
// outside inner <= r <= outer; no further crossing is looked for. Every
// surface of revolution a trace meets is searched by these steps, in this
// order: the stored paths depend on them.
template <class Sag>
std::optional<SurfaceHit> newton_crossing(const Vec3& p, const Vec3& u, double z0, double inner, double outer,
                                          double t_min, Sag&& sag) {
  // A ray parallel to the vertex plane is never intersected.
  if (std::fabs(u.z) < kTolerance) return std::nullopt;
  double t = (z0 + sag(0.0).height - p.z) / u.z;
  if (!(t > t_min) || !std::isfinite(t)) return std::nullopt;
  for (int round = 0; round < kNewtonRounds; ++round) {
    const double x = p.x + u.x * t;
    const double y = p.y + u.y * t;
    const double z = p.z + u.z * t;
    const double r = radial_distance(x, y);
    const auto at = sag(r);
    const double f = (z - z0) - at.height;  // height of the ray above the surface
    if (!std::isfinite(f)) return std::nullopt;
    if (std::fabs(f) <= kNewtonTolerance) {
      if (r < inner || r > outer) return std::nullopt;
      const double k = at.slope;
      const double q = r > kTolerance ? 1.0 / r : 0.0;
      const auto normal = normalize({-k * x * q, -k * y * q, 1.0});
      if (!normal) return std::nullopt;
      return SurfaceHit{t, {x, y, z}, *normal};
    }
    const double r_rate = r > kTolerance ? (u.x * x + u.y * y) / r : 0.0;
    const double g = u.z - at.slope * r_rate;
    if (!std::isfinite(g) || std::fabs(g) < kTolerance) return std::nullopt;
    t = t - f / g;
    if (t <= t_min || !std::isfinite(t)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace raylume
