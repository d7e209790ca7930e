#include "model/geometry.h"

#include <cmath>

namespace raylume {
namespace {

bool within_axial_span(double m, double l2) { return m >= -kTolerance && m <= l2 + kTolerance; }

// Closer than the best so far; equal distances keep the earlier candidate.
bool improves(const std::optional<double>& best, double t) { return !best || t < *best; }

}  // namespace

std::optional<double> intersect_sphere_cap(const Ray& ray, double center_z, double radius) {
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

std::optional<Vec3> sphere_normal(const Vec3& point, double center_z) {
  return normalize(point - Vec3{0.0, 0.0, center_z});
}

bool within_disc(const Vec3& point, double radius) {
  return point.x * point.x + point.y * point.y <= radius * radius;
}

std::optional<double> intersect_disc_z(const Ray& ray, double height, double radius) {
  if (!is_valid_length(radius)) return std::nullopt;
  const auto t = intersect_plane_z(ray, height);
  if (!t || !within_disc(point_at(ray, *t), radius)) return std::nullopt;
  return t;
}

std::optional<double> intersect_capped_cylinder(const Ray& ray, const Vec3& a, const Vec3& b, double radius) {
  if (!is_valid_length(radius)) return std::nullopt;
  const Vec3 v = b - a;
  const double l2 = dot(v, v);
  if (!is_valid_length(l2)) return std::nullopt;
  const Vec3& d = ray.direction;
  const Vec3 w = ray.origin - a;
  const double dv = dot(d, v);
  const double wv = dot(w, v);
  std::optional<double> best;

  // Side surface: the quadratic in t of the distance from the axis, with m the
  // axial projection of the hit (0 at end a, l2 at end b).
  const double qa = dot(d, d) - dv * dv / l2;
  if (qa > kTolerance) {
    const double qb = dot(d, w) - wv * dv / l2;
    const double qc = dot(w, w) - wv * wv / l2 - radius * radius;
    const double disc = qb * qb - qa * qc;
    if (disc >= 0.0) {
      const double s = std::sqrt(disc);
      for (const double t : {(-qb - s) / qa, (s - qb) / qa}) {
        if (is_valid_length(t) && within_axial_span(t * dv + wv, l2) && improves(best, t)) best = t;
      }
    }
  }

  // End discs; a ray perpendicular to the axis never meets them.
  if (std::fabs(dv) > kTolerance) {
    const double limit = radius * radius + kTolerance;
    const double t_a = -wv / dv;
    const Vec3 q_a = w + t_a * d;
    if (dot(q_a, q_a) <= limit && is_valid_length(t_a) && improves(best, t_a)) best = t_a;
    const double t_b = (l2 - wv) / dv;
    const Vec3 q_b = w + t_b * d - v;
    if (dot(q_b, q_b) <= limit && is_valid_length(t_b) && improves(best, t_b)) best = t_b;
  }
  return best;
}

}  // namespace raylume
