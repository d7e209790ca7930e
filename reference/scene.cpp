#include "reference/scene.h"

#include <array>
#include <cmath>

#include "model/geometry.h"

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

std::optional<double> intersect_camera(const Ray& ray, const ReferenceScene& scene) {
  const double f = scene.focal_plane_z_m;
  const double h = scene.camera_half_length_m;
  // A camera of no length is the flat disc of its radius in the focal plane.
  if (!(h > kTolerance)) return intersect_disc_z(ray, f, scene.camera_radius_m);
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
  return intersect_sphere_cap(ray, curvature_radius_m, curvature_radius_m);
}

bool inside_aperture(const Vec3& point, double aperture_radius_m) { return within_disc(point, aperture_radius_m); }

std::optional<Vec3> mirror_normal(const Vec3& point, double curvature_radius_m) {
  return sphere_normal(point, curvature_radius_m);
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

bool on_detector(const Vec3& point, double detector_radius_m) { return within_disc(point, detector_radius_m); }

}  // namespace raylume
