#pragma once

#include <cmath>
#include <optional>
#include <string_view>

#include "model/vec3.h"

namespace raylume {

// The one threshold of every validity and geometric test: a length, radius or
// ray parameter counts only when it is finite and greater than this.
inline constexpr double kTolerance = 1e-9;
// kTolerance as messages quote it.
inline constexpr std::string_view kToleranceText = "1e-9";
static_assert(kTolerance == 1e-9, "kToleranceText quotes kTolerance");

struct Ray {
  Vec3 origin;
  Vec3 direction;
};

// True when a length, radius or ray parameter counts: finite and above kTolerance.
inline bool is_valid_length(double length) { return std::isfinite(length) && length > kTolerance; }

inline double length(const Vec3& v) { return std::sqrt(dot(v, v)); }

// v scaled to unit length by one reciprocal and three multiplications; no
// result for a length that is not finite or not above kTolerance.
inline std::optional<Vec3> normalize(const Vec3& v) {
  const double l = length(v);
  if (!is_valid_length(l)) return std::nullopt;
  // One reciprocal, then three products: the stored paths depend on this order.
  return v * (1.0 / l);
}

// The point origin + t * direction.
inline Vec3 point_at(const Ray& ray, double t) { return ray.origin + t * ray.direction; }

// Ray parameter of the crossing with the plane z = height, if it lies ahead of
// the ray (further than kTolerance). The plane has no edge.
std::optional<double> intersect_plane_z(const Ray& ray, double height);

// The direction d reflected about the normal n (either sign), as a unit vector.
std::optional<Vec3> reflect_direction(const Vec3& d, const Vec3& n);

}  // namespace raylume
