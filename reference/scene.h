#pragma once

#include <cstddef>
#include <optional>

#include "model/geometry.h"
#include "model/ray.h"
#include "model/records.h"

namespace raylume {

// The reference scene: a spherical primary mirror with its vertex at the
// origin and its centre at (0, 0, curvature_radius_m), a detector disc in the
// focal plane, and, when the structure is enabled, a camera body centred in
// the focal plane and four masts that hold it.
struct ReferenceScene {
  double curvature_radius_m = 9.75;
  double aperture_radius_m = 6.0;
  double focal_plane_z_m = 4.875;
  double detector_radius_m = 2.0;
  double camera_radius_m = 0.55;
  double camera_half_length_m = 0.25;
  double mast_radius_m = 0.075;
  bool structure_enabled = true;
};

// An obstacle hit: its ray parameter and the status it gives the path.
struct StructureHit {
  double t;
  PathStatus status;
};

// Mast k (0 on the +x side, then +y, -x, -y) runs from its foot near the
// mirror's rim to its head at the camera's lower end face.
inline constexpr std::size_t kMastCount = 4;
struct MastAxis {
  Vec3 foot;
  Vec3 head;
};
MastAxis mast_axis(const ReferenceScene& scene, std::size_t k);

bool scene_is_valid(const ReferenceScene& scene);

// Ray parameter of the crossing with the lower half of the mirror sphere of
// radius R, whether or not it lies inside the aperture. Unit direction.
std::optional<double> intersect_mirror_sphere(const Ray& ray, double curvature_radius_m);

// The aperture and detector tests, both within_disc: no tolerance added.
bool inside_aperture(const Vec3& point, double aperture_radius_m);

// Unit normal of the mirror sphere at point, pointing away from its centre.
std::optional<Vec3> mirror_normal(const Vec3& point, double curvature_radius_m);

// The nearest camera or mast hit anywhere ahead of the ray; on equal distance
// the camera wins, then the lower-numbered mast.
std::optional<StructureHit> intersect_structure(const Ray& ray, const ReferenceScene& scene);

bool on_detector(const Vec3& point, double detector_radius_m);

}  // namespace raylume
