#include "model/ray.h"

#include <cmath>

namespace raylume {

std::optional<double> intersect_plane_z(const Ray& ray, double height) {
  const double pz = ray.origin.z;
  const double dz = ray.direction.z;
  if (!std::isfinite(height) || !std::isfinite(pz) || !std::isfinite(dz) || std::fabs(dz) < kTolerance) {
    return std::nullopt;
  }
  const double t = (height - pz) / dz;
  if (!is_valid_length(t)) return std::nullopt;
  return t;
}

std::optional<Vec3> reflect_direction(const Vec3& d, const Vec3& n) {
  const auto d_hat = normalize(d);
  if (!d_hat) return std::nullopt;
  const auto n_hat = normalize(n);
  if (!n_hat) return std::nullopt;
  const Vec3 r = *d_hat - (2.0 * dot(*d_hat, *n_hat)) * *n_hat;
  return normalize(r);
}

std::optional<double> intersect_lower_hemisphere(const Ray& ray, double center_z, double radius) {
  if (!is_valid_length(radius)) return std::nullopt;
  const Vec3 center{0.0, 0.0, center_z};
  const Vec3 to_origin = ray.origin - center;
  const double b = dot(to_origin, ray.direction);
  const double c = dot(to_origin, to_origin) - radius * radius;
  const double disc = b * b - c;
  if (disc < 0.0) return std::nullopt;
  const double s = std::isnan(disc) ? 0.0 : std::sqrt(disc);
  const double highest_z = center_z + kTolerance;
  // An infinite parameter (an origin near the largest double) is no crossing:
  // like every ray parameter here, it counts only when finite.
  for (const double t : {-b - s, -b + s}) {
    if (is_valid_length(t) && ray.origin.z + t * ray.direction.z <= highest_z) return t;
  }
  return std::nullopt;
}

}  // namespace raylume
