#include "reference/scene.h"

#include <array>
#include <cmath>


namespace raylume {
namespace {

// Mast feet and heads stand on circles of these radii; every head is at the
// height of the camera's lower end face.
constexpr double kMastFootRadius = 4.2;
constexpr double kMastFootHeight = 0.3;
constexpr double kMastHeadRadius = 0.7;

// cos and sin of the mast azimuths k * (pi / 2), k = 0..3, as the library
// computes them: the nominal zeros are small residues, not exact zeros.
struct Azimuth {
  double cos;
  double sin;
};
constexpr std::array<Azimuth, kMastCount> kMastAzimuths = {{
    {1.0, 0.0},
    {6.123233995736766e-17, 1.0},
    {-1.0, 1.2246467991473532e-16},
    {-1.8369701987210297e-16, -1.0},
}};

bool within_axial_span(double m, double l2) { return m >= -kTolerance && m <= l2 + kTolerance; }

// Closer than the best so far; equal distances keep the earlier candidate.
bool improves(const std::optional<double>& best, double t) { return !best || t < *best; }

std::optional<double> intersect_camera_disc(const Ray& ray, const ReferenceScene& scene) {
  const double f = scene.focal_plane_z_m;
  const double r = scene.camera_radius_m;
  const Vec3& p = ray.origin;
  const Vec3& d = ray.direction;
  if (!std::isfinite(f) || !is_valid_length(r) || !std::isfinite(p.z) || !std::isfinite(d.z) ||
      std::fabs(d.z) < kTolerance) {
    return std::nullopt;
  }
  const double t = (f - p.z) / d.z;
  if (!is_valid_length(t)) return std::nullopt;
  const double x = p.x + t * d.x;
  const double y = p.y + t * d.y;
  if (x * x + y * y > r * r) return std::nullopt;
  return t;
}

std::optional<double> intersect_camera(const Ray& ray, const ReferenceScene& scene) {
  const double f = scene.focal_plane_z_m;
  const double h = scene.camera_half_length_m;
  if (!(h > kTolerance)) return intersect_camera_disc(ray, scene);
  return intersect_capped_cylinder(ray, {0.0, 0.0, f + h}, {0.0, 0.0, f - h}, scene.camera_radius_m);
}

}  // namespace

bool scene_is_valid(const ReferenceScene& s) {
  const std::array<double, 7> reals = {s.curvature_radius_m, s.aperture_radius_m, s.focal_plane_z_m,
                                       s.detector_radius_m,  s.camera_radius_m,   s.camera_half_length_m,
                                       s.mast_radius_m};
  for (const double value : reals) {
    if (!std::isfinite(value)) return false;
  }
  return s.curvature_radius_m > kTolerance && s.aperture_radius_m > kTolerance &&
         s.aperture_radius_m <= s.curvature_radius_m && s.focal_plane_z_m > kTolerance &&
         s.detector_radius_m > kTolerance && s.camera_radius_m >= 0.0 && s.camera_half_length_m >= 0.0 &&
         s.camera_half_length_m < s.focal_plane_z_m && std::isfinite(s.focal_plane_z_m + s.camera_half_length_m) &&
         s.mast_radius_m >= 0.0;
}

std::optional<double> intersect_mirror_sphere(const Ray& ray, double curvature_radius_m) {
  return intersect_lower_hemisphere(ray, curvature_radius_m, curvature_radius_m);
}

bool inside_aperture(const Vec3& point, double aperture_radius_m) {
  return point.x * point.x + point.y * point.y <= aperture_radius_m * aperture_radius_m;
}

std::optional<Vec3> mirror_normal(const Vec3& point, double curvature_radius_m) {
  return normalize(point - Vec3{0.0, 0.0, curvature_radius_m});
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

MastAxis mast_axis(const ReferenceScene& scene, std::size_t k) {
  const Azimuth& azimuth = kMastAzimuths[k];
  const double head_z = scene.focal_plane_z_m - scene.camera_half_length_m;
  return {{kMastFootRadius * azimuth.cos, kMastFootRadius * azimuth.sin, kMastFootHeight},
          {kMastHeadRadius * azimuth.cos, kMastHeadRadius * azimuth.sin, head_z}};
}

std::optional<StructureHit> intersect_structure(const Ray& ray, const ReferenceScene& scene) {
  if (!scene.structure_enabled) return std::nullopt;
  std::optional<StructureHit> nearest;
  if (const auto t = intersect_camera(ray, scene)) nearest = StructureHit{*t, PathStatus::blocked_camera};

  for (std::size_t k = 0; k < kMastCount; ++k) {
    const MastAxis mast = mast_axis(scene, k);
    const auto t = intersect_capped_cylinder(ray, mast.foot, mast.head, scene.mast_radius_m);
    if (t && (!nearest || nearest->t > *t)) nearest = StructureHit{*t, PathStatus::blocked_mast};
  }
  return nearest;
}

bool on_detector(const Vec3& point, double detector_radius_m) {
  return point.x * point.x + point.y * point.y <= detector_radius_m * detector_radius_m;
}

}  // namespace raylume
