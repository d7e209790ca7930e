/*
 * Finds where a ray meets a horizontal plane and turns a direction about a mirror normal; both
 * return nothing when their inputs are degenerate.
 */
#include "model/ray.h"

#include <cmath>

namespace raylume {

std::optional<double> intersect_plane_z(const Ray& ray, double height) {
  const double pz = ray.origin.z;
  const double dz = ray.direction.z;
  // A direction with |dz| below kTolerance runs nearly parallel to the plane and is given no
  // crossing.
  if (!std::isfinite(height) || !std::isfinite(pz) || !std::isfinite(dz) || std::fabs(dz) < kTolerance) {
    return std::nullopt;
  }
  // Example: origin z 0, direction z 0.5, height 2 gives t = 4.
  const double t = (height - pz) / dz;
  if (!is_valid_length(t)) return std::nullopt;
  return t;
}

std::optional<Vec3> reflect_direction(const Vec3& d, const Vec3& n) {
  const auto d_hat = normalize(d);
  if (!d_hat) return std::nullopt;
  const auto n_hat = normalize(n);
  if (!n_hat) return std::nullopt;
  // r = d - 2(d·n)n; flipping n flips both factors, so its sign does not matter.
  const Vec3 r = *d_hat - (2.0 * dot(*d_hat, *n_hat)) * *n_hat;
  return normalize(r);
}

}  // namespace raylume
